/*
 * Chooses the display scale from the setting or the monitor's DPI, finds the seat point for
 * monitor lookups, and enlarges pictures by pixel repetition. Both ScaleNearest overloads write
 * one block of scale output rows per source row through ScaleRow, which builds the first row and
 * copies it down.
 */
#include "engine/scale.h"

#include <algorithm>
#include <cstddef>

namespace murla {

std::int32_t ScaleForDpi(std::uint32_t dpi) {
  // Nearest, halves up: floor((dpi + 48) / 96), in 64 bits so no DPI reading
  // can overflow.
  const std::uint64_t nearest = (std::uint64_t{dpi} + kBaseDpi / 2) / kBaseDpi;
  // For example, 0 DPI gives 0 and is raised to 1; 600 DPI gives 6 and is cut to 5.
  return static_cast<std::int32_t>(std::clamp<std::uint64_t>(nearest, 1, kMaxAutomaticScale));
}

TPoint SeatPoint(TPoint windowTopLeft, std::int32_t scale) {
  const std::int64_t s = std::max(scale, 1);
  // The window sits 30*s right of the perch's left edge, so this yields the perch's left edge plus
  // 60: with the perch at 500 and scale 2, the window is at 560, and 560 - 60 + 60 = 560.
  const std::int64_t x = std::int64_t{windowTopLeft.X} - kPerchOffsetX * s + 2 * kPerchOffsetX;
  const std::int64_t y = std::int64_t{windowTopLeft.Y} + kPerchLift * s;
  return TPoint{static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
                static_cast<std::int32_t>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX))};
}

std::int32_t ChooseScale(std::int32_t setting, std::uint32_t dpi) {
  if (setting >= 1 && setting <= kMaxScaleSetting) return setting;
  return ScaleForDpi(dpi);
}

namespace {

// One row of words enlarged: each of the first `cols` words of `in` becomes
// `scale` words, the rest of the `width` points `fill`; then the row is
// repeated to make the block `scale` rows high.
void ScaleRow(const std::uint32_t* in, std::int32_t cols, std::int32_t width, std::int32_t scale, std::uint32_t fill,
              std::uint32_t* out) {
  const std::size_t outWidth = static_cast<std::size_t>(width) * scale;
  std::uint32_t* o = out;
  for (std::int32_t x = 0; x < cols; ++x) o = std::fill_n(o, scale, in[x]);
  std::fill(o, out + outWidth, fill);
  // Rows 1 to scale-1 copy row 0, so each source word is read once per block.
  for (std::int32_t r = 1; r < scale; ++r) std::copy_n(out, outWidth, out + static_cast<std::size_t>(r) * outWidth);
}

}  // namespace

void ScaleNearest(const std::uint32_t* source, std::int32_t width, std::int32_t height, std::int32_t sourceStride,
                  std::int32_t scale, std::uint32_t* out) {
  if (width <= 0 || height <= 0) return;
  scale = std::max(scale, 1);
  const std::size_t block = static_cast<std::size_t>(width) * scale * scale;
  for (std::int32_t y = 0; y < height; ++y)
    ScaleRow(source + static_cast<std::size_t>(y) * sourceStride, width, width, scale, 0, out + y * block);
}

void ScaleNearest(const TBitmap& picture, std::int32_t width, std::int32_t height, std::int32_t scale,
                  std::uint32_t fill, std::uint32_t* out) {
  if (width <= 0 || height <= 0) return;
  scale = std::max(scale, 1);
  const std::int32_t cols = std::clamp(picture.Width(), 0, width);
  const std::int32_t rows = std::clamp(picture.Height(), 0, height);
  const std::size_t block = static_cast<std::size_t>(width) * scale * scale;
  for (std::int32_t y = 0; y < height; ++y) {
    // Rows past the picture get no input and zero columns, so they come out all fill: a 200-row
    // picture at height 250 fills rows 200 to 249.
    const std::uint32_t* in = y < rows ? picture.Bits() + static_cast<std::size_t>(y) * picture.Width() : nullptr;
    ScaleRow(in, in != nullptr ? cols : 0, width, scale, fill, out + y * block);
  }
}

}  // namespace murla
