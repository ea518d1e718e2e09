// The window picture and the frame image drawn into it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/types.h"

namespace murla {

// Composes one 8-bit colour channel of a frame pixel (value s, alpha a) over
// the picture's value d. The shift by 8 is the rule, not a division by 255.
constexpr std::uint8_t ComposeChannel(std::uint8_t s, std::uint8_t a, std::uint8_t d) {
  if (a == 0) return d;
  if (a == 255) return s;
  return static_cast<std::uint8_t>((s * a + (255 - a) * d + 255) >> 8);
}

// A decoded picture with straight (not premultiplied) alpha: 8-bit red,
// green, blue and alpha per pixel, rows top-down.
struct RgbaImage {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint8_t> Rgba;  // Width * Height * 4 bytes

  bool Empty() const { return Width <= 0 || Height <= 0; }
  const std::uint8_t* PixelAt(std::int32_t x, std::int32_t y) const {
    return &Rgba[(static_cast<std::size_t>(y) * Width + x) * 4];
  }
};

// A colour as a TBitmap stores it, 0x00RRGGBB.
constexpr std::uint32_t BitmapWord(TColor c) {
  return (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
}

// The key colour as the window picture stores it: what a backend fills the
// window with where the picture does not reach.
inline constexpr std::uint32_t kKeyWord = BitmapWord(kKeyColour);

// A bitmap with an opaque pixel per point, stored top-down as 32-bit words
// 0x00RRGGBB, so that a backend can hand the rows to the display as they are.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(std::int32_t width, std::int32_t height, TColor fill = 0);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  const std::uint32_t* Bits() const { return bits_.data(); }

  bool Contains(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  // The colour at (x, y); the point must lie inside the bitmap.
  TColor Pixel(std::int32_t x, std::int32_t y) const;
  void SetPixel(std::int32_t x, std::int32_t y, TColor c);

  // Fills the points x1 <= x < x2, y1 <= y < y2, clipped to the bitmap.
  void FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TColor c);

  // Composes `image` through its alpha with its top-left corner at (x, y),
  // unscaled and clipped to the bitmap.
  void Draw(std::int32_t x, std::int32_t y, const RgbaImage& image);

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint32_t> bits_;
};

}  // namespace murla
