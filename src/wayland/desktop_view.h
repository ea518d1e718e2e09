// The engine's questions about other windows (the stacking order, a
// window's rectangle, traits and visibility, the active window) answered
// from a Wayland desktop's window list, in the engine's screen pixels.
//
// A Wayland desktop places windows in logical pixels; an output of scale k
// shows each as k by k device pixels. The engine works in screen pixels and
// takes its display scale from a monitor's DPI, so the program hands it the
// layout times the desktop's integer scale k, with each monitor at 96 * k
// DPI: the figure's side, 250 * scale screen pixels, is then 250 * scale / k
// logical pixels, and each picture pixel an exact block of device pixels.
#pragma once

#include <cstdint>

#include "engine/types.h"
#include "wayland/window_source.h"

namespace murla::wayland {

// The figure's own handle: a name no desktop gives a window.
inline constexpr WindowHandle kFigureHandle = ~WindowHandle{0};

// A rectangle of the desktop's logical layout in screen pixels.
TRect ToScreen(const TRect& logical, std::int32_t factor);

class DesktopView {
 public:
  // `list` must outlive the view; `factor` is the desktop's integer scale.
  DesktopView(const WindowList& list, std::int32_t factor) : list_(list), factor_(factor) {}

  // The window below `window` in the stacking order, leaving out this
  // program's own frameless surfaces; from the figure, the top window. kNoWindow below
  // the bottom one and from a handle that names no window.
  WindowHandle Next(WindowHandle window) const;
  bool Rect(WindowHandle window, TRect& rect) const;
  // All false for a window that is no normal window or dialog (a panel, a
  // menu): the figure never sits on those.
  WindowTraits Traits(WindowHandle window) const;
  // Neither minimised nor on another workspace (or in the scratchpad).
  bool Shown(WindowHandle window) const;
  // Listed, but minimised or on another workspace: out of sight, though
  // the desktop still has it (false for a window that has gone).
  bool Away(WindowHandle window) const;
  WindowHandle Active() const;
  // One of this program's own surfaces or windows.
  bool IsOwn(WindowHandle window) const;
  // One of this program's own surfaces, or a panel, dock or the desktop's
  // background: never a full-screen program.
  bool IsDesktopOrOwn(WindowHandle window) const;

 private:
  const ListedWindow* Find(WindowHandle window) const;

  const WindowList& list_;
  std::int32_t factor_;
};

}  // namespace murla::wayland
