// The perch: the first suitable window below the mascot in the Z-order, on
// whose top edge the figure sits.
#include <algorithm>
#include <cstdint>

#include "engine/form1.h"
#include "engine/scale.h"

namespace murla {

namespace {

constexpr std::uint32_t kSearchLimitMs = 60;
constexpr std::int64_t kMinPerchWidth = 80;      // the width must exceed this
constexpr std::int64_t kMinPerchRight = 80;      // the right edge must lie this far right of the screen's left edge

}  // namespace

bool HasPerchFrame(const WindowTraits& traits) {
  return traits.titleBar || traits.sizingBorder || traits.maximised;
}

bool IsPerchCandidate(Platform& platform, WindowHandle window, std::int32_t screenLeft) {
  TRect r;
  platform.GetWindowRect(window, r);
  // Widened, so that no rectangle can overflow the width.
  return std::int64_t{r.Right} - r.Left > kMinPerchWidth && std::int64_t{r.Right} - screenLeft > kMinPerchRight &&
         HasPerchFrame(platform.GetWindowTraits(window));
}

WindowHandle TForm1::FindPerchWindow() {
  WindowHandle window = platform_.MascotHandle();
  // A window on a monitor left of the main one lies at negative x: the
  // right-edge test and the clamp count from the virtual screen's left edge.
  const std::int32_t screenLeft = platform_.VirtualScreenLeft();
  const TickCount start = platform_.GetTickCount();
  for (;;) {
    window = platform_.GetNextWindow(window);
    // The limit is tested before the window reached is: past it, that
    // window is the answer, tested or not.
    if (TicksSince(platform_.GetTickCount(), start) > kSearchLimitMs) break;
    // Past the bottom window every further step gives no window again, and
    // no window never qualifies: the answer is already known, so the walk
    // does not spin out the rest of its time (a desktop with nothing to sit
    // on would otherwise cost 60 ms of processor time every tick).
    if (window == kNoWindow) break;
    if (IsPerchCandidate(platform_, window, screenLeft) && platform_.IsWindowVisible(window)) break;
  }
  // The mascot is placed on where the previous perch is now; a failed read
  // (the window is gone) keeps the last rectangle.
  TRect rect;
  if (platform_.GetWindowRect(FPerchWnd, rect)) {
    FPerchRect = rect;
    seatWindow_ = FPerchWnd;
  }
  // Clamped at the left edge of the virtual screen (0 with one monitor); the
  // offset grows with the display scale. Saturated, so no rectangle can
  // overflow it.
  const std::int64_t left = std::max(FPerchRect.Left, screenLeft);
  FPerchX = static_cast<std::int32_t>(std::min<std::int64_t>(left + std::int64_t{kPerchOffsetX} * Scale(), INT32_MAX));
  return window;
}

}  // namespace murla
