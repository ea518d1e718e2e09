// The hover fade: while fading is on, the mascot fades to partial opacity
// while the cursor rests on the figure and comes back when it leaves.
#include <cstdint>

#include "engine/form1.h"

namespace murla {

namespace {

constexpr std::uint8_t kFadeFloor = 50;
constexpr std::uint8_t kFadeCeiling = 255;
constexpr std::uint32_t kFadeIntervalMs = 10;  // a step needs more than this

}  // namespace

bool IsCursorOverMascot(const TForm1& form) {
  // A window hidden for a full-screen program shows nothing to rest on.
  if (!form.Visible()) return false;
  const TPoint p = form.platform().GetCursorPos();
  std::int64_t x = std::int64_t{p.X} - form.Left();
  std::int64_t y = std::int64_t{p.Y} - form.Top();
  if (x < 0 || x >= form.Width() || y < 0 || y >= form.Height()) return false;
  // Back from screen pixels to the picture's: each picture pixel is shown
  // as a Scale() by Scale() block.
  x /= form.Scale();
  y /= form.Scale();
  if (!form.Picture().Contains(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))) return false;
  return form.Picture().Pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) !=
         form.TransparentColorValue();
}

void TForm1::FadeStep() {
  if (!AlphaBlend()) return;
  const bool over = IsCursorOverMascot(*this);
  if (TicksSince(platform_.GetTickCount(), FFadeTick) <= kFadeIntervalMs) return;
  const std::uint8_t value = AlphaBlendValue();
  if (over && value > kFadeFloor) {
    SetAlphaBlendValue(value - 1);
  } else if (!over && value < kFadeCeiling) {
    SetAlphaBlendValue(value + 1);
  }
  FFadeTick = platform_.GetTickCount();
}

}  // namespace murla
