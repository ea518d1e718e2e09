// The other programs' top-level windows as the perch search sees them: the
// window manager's stacking order and each window's rectangle, decoration
// and visibility. What has been read from the server is kept until an event
// says it changed, so that a still desktop costs no requests.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/types.h"
#include "x11/window_rules.h"
#include "x11/x_connection.h"

namespace murla::x11 {

class DesktopWindows {
 public:
  explicit DesktopWindows(XConnection& connection);

  // The window that is not part of the walk and above which it starts.
  void SetOwnWindow(Window window) { own_ = window; }

  // Every event from the connection passes through here first. True when
  // it may change what the perch walk or the full-screen rule reads (the
  // stacking order, the current desktop, the active window, a window's
  // place, size, mapping, state, desktop, type or frame): a tick should
  // follow. Events of the own window and of other override-redirect
  // windows (menus, tooltips), which move no managed window, change nothing.
  bool HandleEvent(const XEvent& event);

  // The window below `window` in the stacking order: from the own window the
  // topmost of the others; 0 below the bottom one and for an unknown window.
  Window Beneath(Window window);

  bool Rect(Window window, TRect& rect);
  WindowTraits Traits(Window window);
  bool IsShown(Window window);

  // The window the user works in (_NET_ACTIVE_WINDOW), 0 when none.
  Window Active();

 private:
  struct Entry {
    bool factsValid = false;
    WindowFacts facts;  // all but viewable and the current desktop
    Extents frame, shadow;
    bool geometryValid = false;
    bool exists = false;
    bool viewable = false;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
  };

  void ReadStacking();
  Entry* Find(Window window);
  void ReadFacts(Window window, Entry& entry);
  void ReadGeometry(Window window, Entry& entry);
  void InvalidateGeometry();
  std::uint32_t CurrentDesktop(bool& known);

  XConnection& x_;
  Window own_ = 0;
  bool stackingValid_ = false;
  bool stackingFromTree_ = false;
  std::vector<Window> stacking_;  // top first
  std::unordered_map<Window, std::size_t> position_;
  std::unordered_map<Window, Entry> entries_;
  bool desktopValid_ = false, hasDesktop_ = false;
  std::uint32_t desktop_ = 0;
  bool activeValid_ = false;
  Window active_ = 0;
};

}  // namespace murla::x11
