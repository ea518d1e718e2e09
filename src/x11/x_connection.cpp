#include "x11/x_connection.h"

#include <X11/Xatom.h>

namespace murla::x11 {
namespace {

// Requests about other programs' windows fail whenever such a window goes
// away between two calls; that is normal here, never fatal.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XConnection::XConnection() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return;
  XSetErrorHandler(IgnoreError);
  screen_ = DefaultScreen(display_);
  root_ = RootWindow(display_, screen_);

  const char* names[] = {"_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_CURRENT_DESKTOP",
                         "_NET_WM_DESKTOP", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                         "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                         "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_FRAME_EXTENTS",
                         "_GTK_FRAME_EXTENTS", "_NET_WM_WINDOW_OPACITY", "_NET_WM_NAME", "_NET_WM_PID",
                         "_MOTIF_WM_HINTS", "WM_STATE", "UTF8_STRING", "_NET_WM_STATE_FULLSCREEN"};
  constexpr int kCount = sizeof names / sizeof names[0];
  static_assert(kCount * sizeof(Atom) == sizeof(Atoms));
  XInternAtoms(display_, const_cast<char**>(names), kCount, False, reinterpret_cast<Atom*>(&atoms_));
}

XConnection::~XConnection() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool XConnection::FlushRequests() {
  const unsigned long next = NextRequest(display_);
  if (next == flushedBefore_) return false;
  // A request the server has answered has been sent, and all before it.
  if (LastKnownRequestProcessed(display_) + 1 == next) {
    flushedBefore_ = next;
    return false;
  }
  XFlush(display_);
  flushedBefore_ = NextRequest(display_);
  return true;
}

bool XConnection::Read(Window window, Atom property, Atom type, std::vector<unsigned long>& out) const {
  if (window == 0) return false;
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // 32-bit items come back as longs; 64 Ki of them is more than any list here.
  if (XGetWindowProperty(display_, window, property, 0, 65536, False, type, &actualType, &actualFormat, &count,
                         &after, &data) != Success) {
    return false;
  }
  const bool ok = data != nullptr && actualFormat == 32 && (type == AnyPropertyType || actualType == type);
  if (ok) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data != nullptr) XFree(data);
  return ok;
}

bool XConnection::Cardinals(Window window, Atom property, std::vector<unsigned long>& out) const {
  return Read(window, property, XA_CARDINAL, out);
}

bool XConnection::Cardinal(Window window, Atom property, unsigned long& out) const {
  std::vector<unsigned long> values;
  if (!Cardinals(window, property, values) || values.empty()) return false;
  out = values[0];
  return true;
}

bool XConnection::AtomList(Window window, Atom property, std::vector<Atom>& out) const {
  std::vector<unsigned long> values;
  if (!Read(window, property, XA_ATOM, values)) return false;
  out.assign(values.begin(), values.end());
  return true;
}

bool XConnection::WindowList(Window window, Atom property, std::vector<Window>& out) const {
  std::vector<unsigned long> values;
  if (!Read(window, property, XA_WINDOW, values)) return false;
  out.assign(values.begin(), values.end());
  return true;
}

bool XConnection::Longs(Window window, Atom property, std::vector<unsigned long>& out) const {
  return Read(window, property, AnyPropertyType, out);
}

}  // namespace murla::x11
