/*
 * Decodes an in-memory Windows bitmap of 24-bit uncompressed rows into RGBA, making every pixel
 * that matches the bottom-left pixel's colour fully transparent and every other pixel opaque. The
 * headers and the size of the pixel rows are checked against the buffer before any row is read.
 * The result is built in a local image and moved into the caller's only at the end, so a rejected
 * file leaves `image` as it was.
 */
#include "engine/glyph.h"

#include <climits>
#include <cstdint>

namespace murla {
namespace {

// Header fields are little-endian: bytes 01 02 read as 0x0201.
std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool DecodeGlyph(const void* data, std::size_t size, RgbaImage& image) {
  constexpr std::size_t kFileHeader = 14;
  constexpr std::size_t kInfoHeader = 40;
  if (data == nullptr || size < kFileHeader + kInfoHeader) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (bytes[0] != 'B' || bytes[1] != 'M') return false;
  const std::uint32_t offset = Read32(bytes + 10);
  const std::uint8_t* info = bytes + kFileHeader;
  const auto width = static_cast<std::int32_t>(Read32(info + 4));
  const auto rawHeight = static_cast<std::int32_t>(Read32(info + 8));
  if (Read32(info) < kInfoHeader || Read16(info + 14) != 24 || Read32(info + 16) != 0 /* BI_RGB */) return false;
  // Negating INT32_MIN would overflow, so that height is refused before the sign is taken.
  if (rawHeight == INT32_MIN) return false;
  const bool bottomUp = rawHeight > 0;
  const std::int32_t height = bottomUp ? rawHeight : -rawHeight;
  if (width <= 0 || height <= 0 || width > kMaxGlyphSide || height > kMaxGlyphSide) return false;
  // Each stored row is padded to a multiple of four bytes: a width of 25 gives 75 bytes, padded to
  // 76.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
  // Offset is tested first so that size - offset cannot wrap around.
  if (offset > size || size - offset < stride * static_cast<std::size_t>(height)) return false;
  const std::uint8_t* rows = bytes + offset;
  // Maps a displayed row (0 at the top) to its stored row; in a bottom-up file, y = 0 is the last
  // stored row.
  auto row = [&](std::int32_t y) { return rows + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y); };
  const std::uint8_t* key = row(height - 1);  // bottom-left: blue, green, red

  RgbaImage out;
  out.Width = width;
  out.Height = height;
  out.Rgba.resize(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* to = out.Rgba.data();
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = row(y);
    for (std::int32_t x = 0; x < width; ++x, from += 3, to += 4) {
      const bool clear = from[0] == key[0] && from[1] == key[1] && from[2] == key[2];
      // Stored pixels are blue, green, red; the output is red, green, blue, alpha.
      to[0] = clear ? 0 : from[2];
      to[1] = clear ? 0 : from[1];
      to[2] = clear ? 0 : from[0];
      to[3] = clear ? 0 : 255;
    }
  }
  image = std::move(out);
  return true;
}

}  // namespace murla
