// Display scaling on X11: the monitors as RandR reports them and the
// desktop's one DPI (Xft.dpi in the root's resources), each read once and
// read again after an event that can change it.
#pragma once

// The engine's headers come before Xlib's, whose macros (Below) would
// otherwise rename the engine's own names.
#include "engine/platform.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "x11/x_connection.h"

namespace murla::x11 {

class Displays {
 public:
  // Asks for RandR's screen changes on the root, where the server has RandR.
  explicit Displays(XConnection& x);
  Displays(const Displays&) = delete;
  Displays& operator=(const Displays&) = delete;

  // Whether the event changed the monitors or the desktop's DPI.
  bool HandleEvent(const XEvent& event);

  // The left edge of the leftmost monitor.
  std::int32_t VirtualScreenLeft();
  // The monitor that holds `point`, or the nearest one, at the desktop's DPI.
  Monitor MonitorAt(TPoint point);

 private:
  const std::vector<TRect>& Monitors();
  // Xft.dpi, as the desktop sets it in the root's resources; 96 without.
  std::uint32_t DesktopDpi();

  XConnection& x_;
  int randrEventBase_ = -1;
  bool monitorsValid_ = false;
  std::vector<TRect> monitors_;
  bool dpiValid_ = false;
  std::uint32_t dpi_ = 96;
};

}  // namespace murla::x11
