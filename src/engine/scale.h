// The mascot's integer display scale: how many screen pixels stand for one
// pixel of the figure, and the nearest-neighbour copy of the window picture
// that the backends put on the screen at that scale.
#pragma once

#include <cstdint>

#include "engine/picture.h"

namespace murla {

// The largest scale the settings file may ask for.
inline constexpr std::int32_t kMaxScaleSetting = 4;
// The largest scale chosen from a monitor's DPI (500 % is the most Windows
// offers); a larger DPI reading is taken for this.
inline constexpr std::int32_t kMaxAutomaticScale = 5;
// 100 %: the DPI at which one figure pixel is one screen pixel.
inline constexpr std::uint32_t kBaseDpi = 96;

// Where the mascot stands on its perch, in picture pixels (screen pixels at
// scale 1): its left edge this far right of the perch's left edge, its top
// edge this far above the perch's top edge, so that the frame's row 126 (the
// figure's lap) lies on it.
inline constexpr std::int32_t kPerchOffsetX = 30;
inline constexpr std::int32_t kPerchLift = 126;

// The point where the figure sits on its perch, for a mascot window whose
// top-left corner is at `windowTopLeft` at `scale`: on the perch's top edge,
// 60 pixels right of the perch's left edge (the middle of the figure at
// scale 1). It is the same point at every scale, so a backend can ask which
// monitor it lies on without the answer changing as the window grows.
TPoint SeatPoint(TPoint windowTopLeft, std::int32_t scale);

// The integer nearest to dpi / 96, halves rounding up, at least 1 and at
// most kMaxAutomaticScale: 96 -> 1, 120 -> 1, 144 -> 2, 192 -> 2, 240 -> 3.
std::int32_t ScaleForDpi(std::uint32_t dpi);

// The scale in use: `setting` (the settings file's Scale key) when it lies in
// 1..kMaxScaleSetting; otherwise (0, absent, anything else) the one for `dpi`.
std::int32_t ChooseScale(std::int32_t setting, std::uint32_t dpi);

// Writes the top-left `width` by `height` points of `picture` enlarged
// `scale` times into `out`: width*scale by height*scale words, rows top-down,
// every point of the picture an exact scale-by-scale block of its word.
// Points the picture does not have come out as `fill` (a TBitmap word,
// 0x00RRGGBB). `scale` below 1 counts as 1.
void ScaleNearest(const TBitmap& picture, std::int32_t width, std::int32_t height, std::int32_t scale,
                  std::uint32_t fill, std::uint32_t* out);

// The same for any block of 32-bit words: `source` holds `height` rows of
// `width` words, `sourceStride` words apart; `out` gets width*scale by
// height*scale words, rows top-down and packed.
void ScaleNearest(const std::uint32_t* source, std::int32_t width, std::int32_t height, std::int32_t sourceStride,
                  std::int32_t scale, std::uint32_t* out);

}  // namespace murla
