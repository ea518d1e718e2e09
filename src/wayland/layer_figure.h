// The figure's surface on a Wayland desktop: a wlr-layer-shell surface on
// the overlay layer (through gtk-layer-shell), anchored at the output's top
// left corner and placed by its margins; it takes no keyboard, reserves no
// room (exclusive zone -1), and takes the pointer only over the figure's
// pixels (its input region), so clicks elsewhere reach whatever window lies
// below, native or X11. The fade is the picture's own alpha.
//
// gtk-layer-shell rather than the protocol by hand: the GTK menu and About
// window are popups and windows of the same GTK connection, and the library
// gives the layer surface its popups (the context menu opens from the
// figure) and its scale handling.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/picture.h"
#include "engine/types.h"

namespace murla::wayland {

class LayerFigure {
 public:
  static constexpr int kSide = 250;  // the figure's side in picture pixels

  // Made hidden at the engine's place and scale (screen pixels, see
  // desktop_view.h for `factor`); GTK must run on Wayland with the layer
  // shell.
  LayerFigure(TPoint place, std::int32_t scale, std::int32_t factor);
  ~LayerFigure();
  LayerFigure(const LayerFigure&) = delete;
  LayerFigure& operator=(const LayerFigure&) = delete;

  // The figure's rectangle, in screen pixels.
  TRect Rect() const;
  // The pointer came onto the figure or left it (the input region is the
  // figure: a pointer on the surface is on the figure).
  void SetPointerHandler(std::function<void()> handler) { onPointer_ = std::move(handler); }
  // A right-button release on the figure: the event, for the menu.
  void SetContextMenuHandler(std::function<void(const GdkEvent*)> handler) { onContextMenu_ = std::move(handler); }
  // While false, mouse buttons do nothing (an error box is up).
  void SetTakesInput(bool takes) { takesInput_ = takes; }
  // Whether the pointer is on the figure, and where (screen pixels).
  bool PointerOn() const { return pointerOn_; }
  TPoint Pointer() const { return pointer_; }

  void Move(TPoint place);
  void SetVisible(bool visible);
  // The new size shows the picture it shows, at the new scale, at once.
  void SetScale(std::int32_t scale);
  void SetFactor(std::int32_t factor);
  // The whole figure at `alpha` (255 opaque).
  void SetAlpha(std::uint8_t alpha);
  // Takes the picture's top kSide by kSide pixels (the key colour
  // transparent and outside the input region) and shows them.
  void Present(const TBitmap& picture);

  GtkWidget* Widget() const { return window_; }

 private:
  void Resize();
  // Draws picture_ at the scale into the surface's pixels.
  void Render();
  void Place();
  void UpdateInputRegion();
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
  void SetPointer(bool on, double x, double y);

  GtkWidget* window_ = nullptr;
  TBitmap picture_;                    // the last one presented
  std::vector<std::uint32_t> pixels_;  // premultiplied ARGB, screen pixels
  std::vector<std::uint8_t> mask_;     // 1 where the figure is, picture pixels
  cairo_surface_t* surface_ = nullptr;
  TPoint place_;
  std::int32_t scale_ = 1;
  std::int32_t factor_ = 1;
  std::uint8_t alpha_ = 255;
  bool visible_ = false;
  bool takesInput_ = true;
  bool pointerOn_ = false;
  TPoint pointer_;
  GdkMonitor* monitor_ = nullptr;
  std::function<void()> onPointer_;
  std::function<void(const GdkEvent*)> onContextMenu_;
};

}  // namespace murla::wayland
