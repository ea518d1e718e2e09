// The full-screen courtesy: the mascot steps aside while a game, a video or a
// slide show fills the monitor it is on, and comes back when that ends.
#include "engine/form1.h"

namespace murla {

bool IsFullScreenWindow(Platform& platform, WindowHandle window, const TRect& monitor) {
  if (window == kNoWindow) return false;
  TRect r;
  if (!platform.GetWindowRect(window, r)) return false;
  // The cheap tests first: most foreground windows fail the size test, and
  // asking whose window it is costs more. An empty monitor rectangle (none
  // could be read) is covered by nothing.
  const bool covers = monitor.Right > monitor.Left && monitor.Bottom > monitor.Top && r.Left <= monitor.Left &&
                      r.Top <= monitor.Top && r.Right >= monitor.Right && r.Bottom >= monitor.Bottom;
  if (!covers) return false;
  // Where the window system says which windows are full screen, a window
  // that covers the monitor without being one (maximised, with no panel on
  // that monitor) is not.
  if (platform.GetWindowTraits(window).fullScreen == false) return false;
  return platform.IsWindowVisible(window) && !platform.IsDesktopOrOwnWindow(window);
}

void TForm1::KeepOutOfFullScreen() {
  if (!hideInFullscreen_) return;
  SetVisible(!IsFullScreenWindow(platform_, platform_.GetForegroundWindow(), SeatMonitor().rect));
}

}  // namespace murla
