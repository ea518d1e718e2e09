// The perch: the first suitable window below the mascot in the Z-order, on
// whose top edge the figure sits.
#include <algorithm>
#include <cstdint>

#include "engine/form1.h"

namespace murla {

namespace {

constexpr std::uint32_t kSearchLimitMs = 60;
constexpr std::int64_t kMinPerchWidth = 80;      // the width must exceed this
constexpr std::int64_t kMinPerchRight = 80;      // the right edge must lie right of this
constexpr std::uint32_t kPerchStyleMask = WS_MAXIMIZE_BIT | WS_DLGFRAME_BIT | WS_THICKFRAME_BIT;
constexpr std::int32_t kPerchOffsetX = 30;

}  // namespace

bool IsPerchCandidate(Platform& platform, WindowHandle window) {
  TRect r;
  platform.GetWindowRect(window, r);
  // Widened, so that no rectangle can overflow the width.
  return std::int64_t{r.Right} - r.Left > kMinPerchWidth && r.Right > kMinPerchRight &&
         (platform.GetWindowStyle(window) & kPerchStyleMask) != 0;
}

WindowHandle TForm1::FindPerchWindow() {
  WindowHandle window = platform_.MascotHandle();
  const TickCount start = platform_.GetTickCount();
  for (;;) {
    window = platform_.GetNextWindow(window);
    // The limit is tested before the window reached is: past it, that
    // window is the answer, tested or not.
    if (TicksSince(platform_.GetTickCount(), start) > kSearchLimitMs) break;
    if (IsPerchCandidate(platform_, window) && platform_.IsWindowVisible(window)) break;
  }
  // The mascot is placed on where the previous perch is now; a failed read
  // (the window is gone) keeps the last rectangle.
  TRect rect;
  if (platform_.GetWindowRect(FPerchWnd, rect)) FPerchRect = rect;
  FPerchX = std::max(FPerchRect.Left, 0) + kPerchOffsetX;
  return window;
}

}  // namespace murla
