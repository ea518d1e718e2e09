/*
 * Caches the monitor rectangles and the desktop DPI, each behind a valid flag. HandleEvent clears
 * a flag when a root ConfigureNotify, a RandR screen change or a change of the root's resources
 * may have changed that value. Monitors and DesktopDpi read the server again only while their flag
 * is false. RandR events reach HandleEvent only after the constructor has selected them on the
 * root.
 */
#include "x11/display.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "linux/common_platform.h"

namespace murla::x11 {

Displays::Displays(XConnection& x) : x_(x) {
  int errorBase = 0;
  if (XRRQueryExtension(x_.Get(), &randrEventBase_, &errorBase)) {
    XRRSelectInput(x_.Get(), x_.Root(), RRScreenChangeNotifyMask);
  } else {
    // -1 marks a server without RandR, so no event type is matched against an unknown base.
    randrEventBase_ = -1;
  }
}

bool Displays::HandleEvent(const XEvent& event) {
  bool changed = false;
  if (event.xany.window == x_.Root()) {
    if (event.type == ConfigureNotify && event.xconfigure.window == x_.Root()) {
      monitorsValid_ = false;
      changed = true;
    }
    if (event.type == PropertyNotify && event.xproperty.atom == XA_RESOURCE_MANAGER) {
      // The desktop's font DPI may have changed with its resources.
      const std::uint32_t before = DesktopDpi();
      dpiValid_ = false;
      // A resource change that leaves Xft.dpi alone reports no change.
      changed = DesktopDpi() != before;
    }
  }
  if (randrEventBase_ >= 0 && event.type == randrEventBase_ + RRScreenChangeNotify) {
    monitorsValid_ = false;
    changed = true;
  }
  return changed;
}

const std::vector<TRect>& Displays::Monitors() {
  if (monitorsValid_) return monitors_;
  monitors_.clear();
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(x_.Get(), x_.Root(), True, &count);
  for (int i = 0; info != nullptr && i < count; ++i) {
    // RandR gives origin and size; the rectangle holds far edges, so 1920x1080 at (1920,0) becomes
    // {1920,0,3840,1080}.
    monitors_.push_back(TRect{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height});
  }
  if (info != nullptr) XRRFreeMonitors(info);
  // The whole root becomes the one monitor, so the list is never empty and front() in
  // VirtualScreenLeft is valid.
  if (monitors_.empty()) {
    XWindowAttributes root{};
    XGetWindowAttributes(x_.Get(), x_.Root(), &root);
    monitors_.push_back(TRect{0, 0, root.width, root.height});
  }
  monitorsValid_ = true;
  return monitors_;
}

std::int32_t Displays::VirtualScreenLeft() {
  const std::vector<TRect>& monitors = Monitors();
  std::int32_t left = monitors.front().Left;
  for (const TRect& m : monitors) left = std::min(left, m.Left);
  return left;
}

Monitor Displays::MonitorAt(TPoint point) {
  const std::vector<TRect>& monitors = Monitors();
  // One DPI for the whole desktop, as X11 desktops set it.
  return Monitor{desktop::NearestRect(monitors, point), DesktopDpi()};
}

std::uint32_t Displays::DesktopDpi() {
  if (dpiValid_) return dpi_;
  dpi_ = 96;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x_.Get(), x_.Root(), XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 8) {
    const std::string text(reinterpret_cast<const char*>(data), count);
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(pos, end - pos);
      // rfind from position 0 tests only for the prefix.
      if (line.rfind("Xft.dpi:", 0) == 0) {
        const double value = std::strtod(line.c_str() + 8, nullptr);
        // Values outside 24..960 keep 96; 120.6 rounds to 121.
        if (value >= 24 && value <= 960) dpi_ = static_cast<std::uint32_t>(value + 0.5);
      }
      // After a last line without a newline, pos passes the end and the loop stops.
      pos = end + 1;
    }
  }
  if (data != nullptr) XFree(data);
  dpiValid_ = true;
  return dpi_;
}

}  // namespace murla::x11
