// The program's own connection to the X server: the atoms it uses and typed
// readers of window properties. Failed requests (a window that has gone) are
// ignored; the readers then report nothing.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace murla::x11 {

struct Atoms {
  Atom NetClientListStacking, NetActiveWindow, NetCurrentDesktop, NetWmDesktop, NetWmState, NetWmStateHidden,
      NetWmStateMaximizedVert, NetWmStateMaximizedHorz, NetWmStateAbove, NetWmStateSkipTaskbar, NetWmStateSkipPager,
      NetWmWindowType, NetWmWindowTypeNormal, NetWmWindowTypeDialog, NetWmWindowTypeDesktop, NetWmWindowTypeUtility, NetFrameExtents,
      GtkFrameExtents, NetWmWindowOpacity, NetWmName, NetWmPid, MotifWmHints, WmState, Utf8String, NetWmStateFullscreen;
};

class XConnection {
 public:
  // Errors of requests made while a trap lives are expected (another
  // program's window can go away between two requests about it) and taken
  // quietly; an error of any other request is a fault of the program and
  // is said on stderr. No round trip: the trap only notes the requests'
  // numbers, and the error handler looks the failed request up.
  class ErrorTrap {
   public:
    explicit ErrorTrap(const XConnection& x);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

   private:
    const XConnection& x_;
    unsigned long first_;
  };

  // Opens the display named by $DISPLAY; Ok() tells whether it worked.
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool Ok() const { return display_ != nullptr; }
  Display* Get() const { return display_; }
  Window Root() const { return root_; }
  int ScreenNumber() const { return screen_; }
  int Fd() const { return ConnectionNumber(display_); }
  const Atoms& atoms() const { return atoms_; }

  // Sends the requests still in Xlib's buffer, if there are any; true when
  // it did (it may then also have read events into the queue). Unlike
  // XFlush it makes no system call when everything has gone out already.
  bool FlushRequests();

  // Whole property readers; false when the window or the property is not
  // there or has another type or format.
  bool Cardinals(Window window, Atom property, std::vector<unsigned long>& out) const;
  bool AtomList(Window window, Atom property, std::vector<Atom>& out) const;
  bool WindowList(Window window, Atom property, std::vector<Window>& out) const;
  bool Cardinal(Window window, Atom property, unsigned long& out) const;
  // Any 32-bit property (WM_STATE, _MOTIF_WM_HINTS have their own types).
  bool Longs(Window window, Atom property, std::vector<unsigned long>& out) const;

 private:
  bool Read(Window window, Atom property, Atom type, std::vector<unsigned long>& out) const;
  static int OnError(Display* display, XErrorEvent* error);
  bool Trapped(unsigned long serial) const;

  Display* display_ = nullptr;
  // The requests made under traps, as [first, end) ranges of their numbers;
  // a range is dropped once the server has answered past it.
  mutable std::vector<std::pair<unsigned long, unsigned long>> trapped_;
  mutable int traps_ = 0;  // traps alive
  mutable unsigned long trapFirst_ = 0;  // the first request of the outermost
  Window root_ = 0;
  int screen_ = 0;
  Atoms atoms_{};
  unsigned long flushedBefore_ = 0;  // every request numbered below has been sent
};

}  // namespace murla::x11
