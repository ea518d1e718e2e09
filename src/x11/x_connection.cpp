/*
 * Owns the Xlib display, interns the atoms the program uses and reads 32-bit window properties.
 * Xlib reports errors asynchronously through one process-wide handler. ErrorTrap records the
 * serial range of the requests made while it lives; OnError skips errors whose serial falls in an
 * open or recorded range and prints the rest. Closed ranges are kept until the server has
 * processed past them. FlushRequests flushes only when requests may still be unsent.
 */
#include "x11/x_connection.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>

namespace murla::x11 {
namespace {

// Xlib's error handler is one for the whole process: it finds the
// connection an error belongs to here. The program has one.
const XConnection* g_connection = nullptr;

}  // namespace

// first_ is the serial the next request will get; nested traps share the start of the outermost
// one.
XConnection::ErrorTrap::ErrorTrap(const XConnection& x) : x_(x), first_(NextRequest(x.display_)) {
  if (x_.traps_++ == 0) x_.trapFirst_ = first_;
}

XConnection::ErrorTrap::~ErrorTrap() {
  // Only the outermost trap closes the range, so inner traps add no ranges of their own.
  if (--x_.traps_ > 0) return;
  const unsigned long end = NextRequest(x_.display_);
  if (end == x_.trapFirst_) return;  // no request was made
  // Ranges the server has answered past can hold no error still to come.
  const unsigned long answered = LastKnownRequestProcessed(x_.display_);
  // Ranges are half-open, first to end. Example: a range of 10..15 with the server at request 14
  // has 15 <= 15 and is dropped.
  std::erase_if(x_.trapped_, [&](const auto& range) { return range.second <= answered + 1; });
  x_.trapped_.emplace_back(x_.trapFirst_, end);
}

bool XConnection::Trapped(unsigned long serial) const {
  // While any trap is open, every serial from its start on is suppressed.
  if (traps_ > 0 && serial >= trapFirst_) return true;
  return std::any_of(trapped_.begin(), trapped_.end(),
                     [&](const auto& range) { return serial >= range.first && serial < range.second; });
}

int XConnection::OnError(Display* display, XErrorEvent* error) {
  // Xlib ignores the handler's return value; errors that are not suppressed are printed, and the
  // program goes on.
  if (g_connection != nullptr && g_connection->display_ == display && g_connection->Trapped(error->serial)) return 0;
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "murla: X error: %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
               error->minor_code, error->resourceid);
  return 0;
}

XConnection::XConnection() {
  display_ = XOpenDisplay(nullptr);
  // Without a display, no handler is installed and the other members keep their initial values.
  if (display_ == nullptr) return;
  g_connection = this;
  XSetErrorHandler(&XConnection::OnError);
  screen_ = DefaultScreen(display_);
  root_ = RootWindow(display_, screen_);

  // The atoms are written straight into atoms_ as an array, so the order of these names must match
  // the members of Atoms; the static_assert checks only the count. Atoms that do not exist yet are
  // created, and all of them come back in one round trip.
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
  // The global is cleared only when this object is the one registered.
  if (g_connection == this) g_connection = nullptr;
}

bool XConnection::FlushRequests() {
  const unsigned long next = NextRequest(display_);
  // No request has been made since the last flush.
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
  // Window 0 fails without sending any request.
  if (window == 0) return false;
  // Another program's window may be gone.
  const ErrorTrap trap(*this);
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // 32-bit items come back as longs; 64 Ki of them is more than any list here.
  if (XGetWindowProperty(display_, window, property, 0, 65536, False, type, &actualType, &actualFormat, &count,
                         &after, &data) != Success) {
    return false;
  }
  // Format-32 items arrive as an array of C longs. AnyPropertyType accepts any type but still
  // requires format 32. On failure, out is left as it was.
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
  // An empty list fails too; only the first item is used.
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
