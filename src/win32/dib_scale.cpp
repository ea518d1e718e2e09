// The engine's header before <windows.h>: see win32_platform.h.
#include "engine/scale.h"

#include "win32/dib_scale.h"

#include <cstdint>

namespace murla::win32 {
namespace {

// The largest side of a picture enlarged here (glyphs, the portrait).
constexpr LONG kMaxSide = 1024;

}  // namespace

OwnedBitmap ScaleDibSection(HBITMAP bitmap, int scale) {
  DIBSECTION section{};
  if (bitmap == nullptr || scale < 1 || scale > 16 ||
      GetObjectW(bitmap, sizeof section, &section) != static_cast<int>(sizeof section))
    return {};
  // The rows are copied in the order they lie in memory, and the copy is
  // made top-down, as the pictures given are.
  const BITMAP& bm = section.dsBm;
  if (bm.bmBits == nullptr || bm.bmBitsPixel != 32 || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
      bm.bmWidth > kMaxSide || bm.bmHeight > kMaxSide)
    return {};
  void* bits = nullptr;
  OwnedBitmap copy = CreateTopDownDib(bm.bmWidth * scale, bm.bmHeight * scale, bits);
  if (!copy) return {};
  GdiFlush();
  ScaleNearest(static_cast<const std::uint32_t*>(bm.bmBits), bm.bmWidth, bm.bmHeight, bm.bmWidthBytes / 4, scale,
               static_cast<std::uint32_t*>(bits));
  return copy;
}

OwnedBitmap CreateTopDownDib(int width, int height, void*& bits) {
  bits = nullptr;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  OwnedBitmap bitmap(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) {
    bits = nullptr;
    return {};
  }
  return bitmap;
}

}  // namespace murla::win32
