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
#include "wayland/figure.h"

namespace murla::wayland {

class LayerFigure final : public Figure {
 public:
  // Made hidden at the engine's place and scale (screen pixels, see
  // desktop_view.h for `factor`); GTK must run on Wayland with the layer
  // shell.
  LayerFigure(TPoint place, std::int32_t scale, std::int32_t factor);
  ~LayerFigure() override;
  LayerFigure(const LayerFigure&) = delete;
  LayerFigure& operator=(const LayerFigure&) = delete;

  TRect Rect() const override;
  void Move(TPoint place) override;
  void SetVisible(bool visible) override;
  // The new size shows the picture it shows, at the new scale, at once.
  void SetScale(std::int32_t scale) override;
  // Placed afresh on the outputs as they are now.
  void OutputsChanged(std::int32_t factor) override;
  void SetAlpha(std::uint8_t alpha) override;
  void Present(const TBitmap& picture) override;

  GtkWidget* Widget() const { return window_; }

 private:
  void Resize();
  // Draws picture_ at the scale into the surface's pixels.
  void Render();
  // Puts the surface on the output under the figure's seat, at its margins
  // there; maps it while it is meant to be seen and overlaps an output.
  void Place();
  // Maps or unmaps the surface for what it is now meant to show.
  void ShowAsMeant();
  void UpdateInputRegion();
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnClosed(GtkWidget* widget, GdkEvent* event, gpointer self);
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
  bool visible_ = false;      // as the engine wants it
  bool onOutput_ = true;      // the figure's rectangle overlaps an output
  bool mapped_ = false;       // the surface is shown
  bool closed_ = false;       // the compositor closed the surface (its output went)
  GdkMonitor* monitor_ = nullptr;  // held: a new monitor never takes its address
  guint replace_ = 0;              // the idle call that places a closed surface again
};

}  // namespace murla::wayland
