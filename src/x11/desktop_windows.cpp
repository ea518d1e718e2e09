#include "x11/desktop_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace murla::x11 {
namespace {

constexpr long kWatchedEvents = StructureNotifyMask | PropertyChangeMask;
constexpr long kIconicState = 3;

}  // namespace

DesktopWindows::DesktopWindows(XConnection& connection) : x_(connection) {}

bool DesktopWindows::HandleEvent(const XEvent& event) {
  const Atoms& a = x_.atoms();
  switch (event.type) {
    case PropertyNotify: {
      const Window w = event.xproperty.window;
      const Atom p = event.xproperty.atom;
      if (w == x_.Root()) {
        if (p == a.NetClientListStacking) {
          stackingValid_ = false;
        } else if (p == a.NetCurrentDesktop) {
          desktopValid_ = false;
        } else if (p == a.NetActiveWindow) {
          activeValid_ = false;
        } else {
          return false;
        }
        return true;
      }
      auto it = entries_.find(w);
      if (it == entries_.end()) return false;
      if (p == a.NetWmState || p == a.NetWmDesktop || p == a.NetWmWindowType || p == a.MotifWmHints ||
          p == a.WmState || p == XA_WM_NORMAL_HINTS || p == a.NetFrameExtents || p == a.GtkFrameExtents) {
        it->second.factsValid = false;
        return true;
      }
      // A title, a user time, an icon: nothing the walk reads.
      return false;
    }
    case DestroyNotify:
      if (event.xdestroywindow.window == own_) return false;
      entries_.erase(event.xdestroywindow.window);
      if (stackingFromTree_ && event.xdestroywindow.event == x_.Root()) stackingValid_ = false;
      return true;
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case CreateNotify:
    case CirculateNotify: {
      // A frame (a child of the root) or a client changed place, size or
      // mapping. Frames carry their clients, so every kept rectangle may be
      // stale; the few the next walk needs are read again.
      const Window w = event.xany.window;
      if (w == own_) return false;
      if (event.type == ConfigureNotify && event.xconfigure.window == own_) return false;
      if (event.type == MapNotify && event.xmap.window == own_) return false;
      if (event.type == UnmapNotify && event.xunmap.window == own_) return false;
      if (event.type == CreateNotify && event.xcreatewindow.window == own_) return false;
      // Menus, tooltips and the like (the own ones too) place themselves and
      // carry no managed window.
      if ((event.type == ConfigureNotify && event.xconfigure.override_redirect) ||
          (event.type == MapNotify && event.xmap.override_redirect) ||
          (event.type == CreateNotify && event.xcreatewindow.override_redirect) ||
          (event.type == ReparentNotify && event.xreparent.override_redirect))
        return false;
      InvalidateGeometry();
      // Without a window manager's list the root's children are the windows.
      if (stackingFromTree_ && w == x_.Root()) stackingValid_ = false;
      return true;
    }
    default:
      return false;
  }
}

void DesktopWindows::InvalidateGeometry() {
  for (auto& [window, entry] : entries_) entry.geometryValid = false;
}

void DesktopWindows::ReadStacking() {
  // The windows are other programs'; any may be gone by the time it is asked about.
  const XConnection::ErrorTrap trap(x_);
  std::vector<Window> list;  // bottom first
  stackingFromTree_ = !x_.WindowList(x_.Root(), x_.atoms().NetClientListStacking, list);
  if (stackingFromTree_) {
    // No window manager that keeps the list: the root's children in their
    // stacking order are the windows themselves.
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x_.Get(), x_.Root(), &rootReturn, &parent, &children, &count) != 0 && children != nullptr) {
      list.assign(children, children + count);
    }
    if (children != nullptr) XFree(children);
  }
  stacking_.clear();
  position_.clear();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (*it == own_ || *it == 0 || position_.count(*it) != 0) continue;
    position_[*it] = stacking_.size();
    stacking_.push_back(*it);
  }
  // Forget windows that left the list; watch the ones that joined it.
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = position_.count(it->first) == 0 ? entries_.erase(it) : std::next(it);
  }
  for (Window w : stacking_) {
    if (entries_.count(w) == 0) {
      XSelectInput(x_.Get(), w, kWatchedEvents);
      entries_.emplace(w, Entry{});
    }
  }
  stackingValid_ = true;
}

Window DesktopWindows::Beneath(Window window) {
  if (window == 0) return 0;
  if (window == own_) {
    // Each walk starts here: the list is read again only when it changed.
    if (!stackingValid_) ReadStacking();
    return stacking_.empty() ? 0 : stacking_.front();
  }
  auto it = position_.find(window);
  if (it == position_.end() || it->second + 1 >= stacking_.size()) return 0;
  return stacking_[it->second + 1];
}

DesktopWindows::Entry* DesktopWindows::Find(Window window) {
  if (window == 0) return nullptr;
  auto it = entries_.find(window);
  if (it == entries_.end()) {
    // A window the walk has not given out (the engine's previous perch that
    // left the list): read it without keeping it.
    return nullptr;
  }
  return &it->second;
}

void DesktopWindows::ReadFacts(Window window, Entry& e) {
  const XConnection::ErrorTrap trap(x_);
  const Atoms& a = x_.atoms();
  WindowFacts f;
  std::vector<Atom> atoms;
  if (x_.AtomList(window, a.NetWmState, atoms)) {
    for (Atom s : atoms) {
      if (s == a.NetWmStateHidden) f.hidden = true;
      if (s == a.NetWmStateMaximizedVert) f.maximizedVert = true;
      if (s == a.NetWmStateMaximizedHorz) f.maximizedHorz = true;
      if (s == a.NetWmStateFullscreen) f.fullScreen = true;
    }
  }
  std::vector<unsigned long> longs;
  if (x_.Longs(window, a.WmState, longs) && !longs.empty()) f.iconic = longs[0] == kIconicState;
  unsigned long desktop = 0;
  if (x_.Cardinal(window, a.NetWmDesktop, desktop)) {
    f.hasDesktop = true;
    f.desktop = static_cast<std::uint32_t>(desktop);
  }
  if (x_.AtomList(window, a.NetWmWindowType, atoms)) {
    f.type = WindowTypeOf(atoms, a.NetWmWindowTypeNormal, a.NetWmWindowTypeDialog);
  }
  if (x_.Longs(window, a.MotifWmHints, longs) && longs.size() >= 3) {
    f.hasMotifHints = true;
    f.motifFlags = static_cast<std::uint32_t>(longs[0]);
    f.motifDecorations = static_cast<std::uint32_t>(longs[2]);
  }
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(x_.Get(), window, &hints, &supplied) != 0) {
    f.hasMinSize = (hints.flags & PMinSize) != 0;
    f.hasMaxSize = (hints.flags & PMaxSize) != 0;
    f.minWidth = hints.min_width;
    f.minHeight = hints.min_height;
    f.maxWidth = hints.max_width;
    f.maxHeight = hints.max_height;
  }
  e.frame = Extents{};
  if (x_.Cardinals(window, a.NetFrameExtents, longs) && longs.size() >= 4) {
    e.frame = Extents{static_cast<std::int32_t>(longs[0]), static_cast<std::int32_t>(longs[1]),
                      static_cast<std::int32_t>(longs[2]), static_cast<std::int32_t>(longs[3])};
  }
  e.shadow = Extents{};
  if (x_.Cardinals(window, a.GtkFrameExtents, longs) && longs.size() >= 4) {
    f.clientDecorated = true;
    e.shadow = Extents{static_cast<std::int32_t>(longs[0]), static_cast<std::int32_t>(longs[1]),
                       static_cast<std::int32_t>(longs[2]), static_cast<std::int32_t>(longs[3])};
  }
  e.facts = f;
  e.factsValid = true;
}

void DesktopWindows::ReadGeometry(Window window, Entry& e) {
  const XConnection::ErrorTrap trap(x_);
  XWindowAttributes attributes{};
  Window child = 0;
  int rootX = 0, rootY = 0;
  e.exists = XGetWindowAttributes(x_.Get(), window, &attributes) != 0 &&
             XTranslateCoordinates(x_.Get(), window, x_.Root(), 0, 0, &rootX, &rootY, &child) != 0;
  if (e.exists) {
    // Menus, tooltips and the like place themselves; without a window
    // manager's list they are among the root's children but never windows
    // of the user's.
    e.viewable = attributes.map_state == IsViewable && !attributes.override_redirect;
    // The window's own border (kept by windows without a window manager)
    // is part of it.
    const int border = attributes.border_width;
    e.x = rootX - border;
    e.y = rootY - border;
    e.width = attributes.width + 2 * border;
    e.height = attributes.height + 2 * border;
  }
  e.geometryValid = true;
}

std::uint32_t DesktopWindows::CurrentDesktop(bool& known) {
  if (!desktopValid_) {
    unsigned long value = 0;
    hasDesktop_ = x_.Cardinal(x_.Root(), x_.atoms().NetCurrentDesktop, value);
    desktop_ = static_cast<std::uint32_t>(value);
    desktopValid_ = true;
  }
  known = hasDesktop_;
  return desktop_;
}

bool DesktopWindows::Rect(Window window, TRect& rect) {
  Entry* e = Find(window);
  Entry scratch;
  if (e == nullptr) {
    if (window == 0) return false;
    e = &scratch;
  }
  if (!e->geometryValid) ReadGeometry(window, *e);
  if (!e->exists) return false;
  if (!e->factsValid) ReadFacts(window, *e);
  rect = FrameRect(e->x, e->y, e->width, e->height, e->frame, e->shadow);
  return true;
}

WindowTraits DesktopWindows::Traits(Window window) {
  Entry* e = Find(window);
  if (e == nullptr) return {};
  if (!e->factsValid) ReadFacts(window, *e);
  if (!e->geometryValid) ReadGeometry(window, *e);
  // The window manager's list holds the windows it manages; without one the
  // root's children are nobody's.
  return e->exists ? TraitsOf(e->facts, !stackingFromTree_) : WindowTraits{};
}

bool DesktopWindows::IsShown(Window window) {
  Entry* e = Find(window);
  if (e == nullptr) return false;
  if (!e->factsValid) ReadFacts(window, *e);
  if (!e->geometryValid) ReadGeometry(window, *e);
  if (!e->exists) return false;
  WindowFacts f = e->facts;
  f.viewable = e->viewable;
  f.currentDesktop = CurrentDesktop(f.hasCurrentDesktop);
  return IsShownNormalWindow(f);
}

Window DesktopWindows::Active() {
  if (!activeValid_) {
    std::vector<Window> list;
    active_ = x_.WindowList(x_.Root(), x_.atoms().NetActiveWindow, list) && !list.empty() ? list[0] : 0;
    activeValid_ = true;
  }
  return active_;
}

}  // namespace murla::x11
