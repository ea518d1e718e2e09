// The real window of Form1: an override-redirect window above the normal
// windows, shaped to the figure's pixels, that shows the top 250 by 250
// pixels of the form's picture from a back buffer.
//
// Override-redirect because the engine places it exactly, a negative top
// included, which no window manager would leave alone; and so it is never
// managed: no frame, no taskbar or pager entry, never the keyboard focus.
// Such a window is not in the window manager's stacking list; it keeps
// itself above the managed windows by raising itself whenever one is
// restacked directly above it or newly mapped.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/picture.h"
#include "x11/mascot_window_rect.h"
#include "x11/x_connection.h"

namespace murla::x11 {

class MascotWindow {
 public:
  static constexpr int kSide = 250;  // the window's side at scale 1

  // Made at the form's place and display scale, as the form stands when its
  // window is created.
  MascotWindow(XConnection& x, std::int32_t left, std::int32_t top, std::int32_t scale);
  ~MascotWindow();
  MascotWindow(const MascotWindow&) = delete;
  MascotWindow& operator=(const MascotWindow&) = delete;

  Window Handle() const { return window_; }
  // Where the window stands, as last placed, and its size.
  TRect Rect() const { return MascotWindowRect(left_, top_, kSide * scale_); }

  // A right-button release on the figure, with the pointer's root position.
  void SetContextMenuHandler(std::function<void(int, int)> handler) { onContextMenu_ = std::move(handler); }
  // While false, mouse buttons do nothing (an error box is up).
  void SetTakesInput(bool takes) { takesInput_ = takes; }

  void Move(std::int32_t left, std::int32_t top);
  void SetVisible(bool visible);
  // Resizes the window and shows the picture it shows at the new scale,
  // painted and shaped at once.
  void SetScale(std::int32_t scale);
  // A constant opacity while `on`; opaque otherwise. Shows only where a
  // compositing manager runs. While `on` the window also reports the
  // pointer entering and leaving the figure (its input shape), on which the
  // fade turns.
  void SetOpacity(bool on, std::uint8_t alpha);

  // Takes the picture into the back buffer, reshapes the window when the
  // figure's outline changed, and shows it.
  void Present(const TBitmap& picture);

  // Events for this window, and the root's restacking events. True when
  // the pointer entered or left the figure (only reported while fading).
  bool HandleEvent(const XEvent& event);
  // While fading is on: whether the pointer may be on the figure, where it
  // can leave unreported (another client's grab holds its crossing events
  // back). False while it is known to be elsewhere: it cannot come onto the
  // figure without an event (at the latest when the grab ends).
  bool PointerMayBeOnFigure() const { return watchesPointer_ && pointerOn_; }

 private:
  void MakeBuffer();
  void Paint();
  void UpdateShape();

  XConnection& x_;
  Window window_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  std::vector<std::uint32_t> pixels_;  // the back buffer, 0x00RRGGBB
  std::vector<std::uint8_t> mask_;     // 1 where the figure is, picture pixels
  std::vector<std::uint8_t> shownMask_;
  bool shapeValid_ = false;
  std::int32_t scale_ = 1;
  std::int32_t left_, top_;
  bool visible_ = false;
  bool takesInput_ = true;
  bool watchesPointer_ = false;  // crossing events selected (fading on)
  bool pointerOn_ = false;       // the last crossing: onto the figure, or a grab began there
  bool generalVisual_ = false;  // the visual's layout differs from 0x00RRGGBB
  std::function<void(int, int)> onContextMenu_;
};

}  // namespace murla::x11
