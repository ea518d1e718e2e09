/*
 * Implements TBitmap: pixels are 0x00RRGGBB words in one row-major vector, Pixel and SetPixel
 * convert them to and from TColor without bounds checks, and FillRect and Draw clip before
 * writing, Draw blending each frame pixel over the stored one.
 */
#include "engine/picture.h"

#include <algorithm>

namespace murla {

namespace {

// Inverse of BitmapWord: bits 16 to 23 are red, 8 to 15 green and 0 to 7 blue; the top byte is
// dropped.
constexpr TColor FromBits(std::uint32_t bits) {
  return RGB(static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
             static_cast<std::uint8_t>(bits));
}

}  // namespace

TBitmap::TBitmap(std::int32_t width, std::int32_t height, TColor fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bits_(static_cast<std::size_t>(width_) * height_, BitmapWord(fill)) {}

TColor TBitmap::Pixel(std::int32_t x, std::int32_t y) const {
  return FromBits(bits_[static_cast<std::size_t>(y) * width_ + x]);
}

void TBitmap::SetPixel(std::int32_t x, std::int32_t y, TColor c) {
  bits_[static_cast<std::size_t>(y) * width_ + x] = BitmapWord(c);
}

void TBitmap::FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TColor c) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_);
  y2 = std::min(y2, height_);
  const std::uint32_t bits = BitmapWord(c);
  for (std::int32_t y = y1; y < y2; ++y) {
    std::fill(bits_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x1,
              bits_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x2, bits);
  }
}

void TBitmap::Draw(std::int32_t x, std::int32_t y, const RgbaImage& image) {
  // col0..col1 and row0..row1 are the image's own coordinates that land inside the bitmap; for
  // example, x = -3 skips the image's first three columns.
  const std::int32_t col0 = std::max(0, -x), row0 = std::max(0, -y);
  const std::int32_t col1 = std::min(image.Width, width_ - x), row1 = std::min(image.Height, height_ - y);
  for (std::int32_t r = row0; r < row1; ++r) {
    for (std::int32_t c = col0; c < col1; ++c) {
      const std::uint8_t* s = image.PixelAt(c, r);
      const std::uint8_t a = s[3];
      // Skips the read and the write; ComposeChannel would give back the stored value anyway.
      if (a == 0) continue;
      const TColor d = Pixel(x + c, y + r);
      SetPixel(x + c, y + r,
               RGB(ComposeChannel(s[0], a, RedOf(d)), ComposeChannel(s[1], a, GreenOf(d)),
                   ComposeChannel(s[2], a, BlueOf(d))));
    }
  }
}

}  // namespace murla
