// The figure on a Wayland desktop, as the platform and the program use it:
// a layer-shell surface of murla's own (LayerFigure), or an actor that the
// GNOME Shell extension draws (ShellFigure). Places and sizes are in screen
// pixels (see desktop_view.h for the desktop's factor).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>

#include "engine/picture.h"
#include "engine/types.h"

namespace murla::wayland {

class Figure {
 public:
  static constexpr int kSide = 250;  // the figure's side in picture pixels

  virtual ~Figure() = default;

  // The figure's rectangle, in screen pixels.
  virtual TRect Rect() const = 0;
  // The pointer came onto the figure or left it.
  void SetPointerHandler(std::function<void()> handler) { onPointer_ = std::move(handler); }
  // A right-click on the figure: where to open the menu (a window of the
  // program and a point in it), and the event when GTK had one.
  using ContextMenuHandler = std::function<void(GdkWindow* anchor, GdkRectangle at, const GdkEvent* trigger)>;
  void SetContextMenuHandler(ContextMenuHandler handler) { onContextMenu_ = std::move(handler); }
  // While false, mouse buttons do nothing (an error box is up).
  void SetTakesInput(bool takes) { takesInput_ = takes; }
  // Whether the pointer is on the figure, and where (screen pixels).
  bool PointerOn() const { return pointerOn_; }
  TPoint Pointer() const { return pointer_; }

  virtual void Move(TPoint place) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetScale(std::int32_t scale) = 0;
  // The outputs have changed (come, gone, moved, rescaled); `factor` is the
  // desktop's integer scale now.
  virtual void OutputsChanged(std::int32_t factor) = 0;
  // The whole figure at `alpha` (255 opaque).
  virtual void SetAlpha(std::uint8_t alpha) = 0;
  // Takes the picture's top kSide by kSide pixels (the key colour
  // transparent, and not the figure's) and shows them.
  virtual void Present(const TBitmap& picture) = 0;

 protected:
  std::function<void()> onPointer_;
  ContextMenuHandler onContextMenu_;
  bool takesInput_ = true;
  bool pointerOn_ = false;
  TPoint pointer_;
};

}  // namespace murla::wayland
