/*
 * Shows the figure as a gtk-layer-shell overlay surface anchored top-left on one output and placed
 * by margins. place_ and Rect are in screen pixels; factor_ is the outputs' scale from logical to
 * screen pixels, and scale_ multiplies the kSide picture. Render scales the picture into pixels_,
 * which a cairo surface draws from, and builds the picture-sized mask that UpdateInputRegion turns
 * into the input shape. Place picks the output and margins. ShowAsMeant maps the window only while
 * it is wanted visible and overlaps an output, and remaps it after the compositor closed it.
 */
#include "wayland/layer_figure.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

#include <algorithm>
#include <cmath>

#include "engine/scale.h"
#include "linux/common_platform.h"

namespace murla::wayland {
namespace {

// Whole logical pixels for a length in screen pixels, rounded down (places)
// or up (sizes).
std::int32_t FloorDiv(std::int64_t value, std::int32_t factor) {
  // C++ division truncates toward zero, so negative places are handled apart: FloorDiv(-5, 2) =
  // -((5 + 1) / 2) = -3, while FloorDiv(5, 2) = 2.
  return static_cast<std::int32_t>(value >= 0 ? value / factor : -((-value + factor - 1) / factor));
}
std::int32_t CeilDiv(std::int64_t value, std::int32_t factor) {
  // Used for non-negative lengths: CeilDiv(33, 2) = (33 + 1) / 2 = 17.
  return static_cast<std::int32_t>((value + factor - 1) / factor);
}

}  // namespace

LayerFigure::LayerFigure(TPoint place, std::int32_t scale, std::int32_t factor)
    : place_(place), scale_(std::max(scale, 1)), factor_(std::max(factor, 1)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Takes ownership of the floating toplevel; the destructor both destroys and unrefs it.
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, "murla");
  // gtk-layer-shell must set the window up before it is realized, which happens at the end of the
  // constructor.
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "murla");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  // -1 keeps the surface from being moved by other surfaces' exclusive zones, so the margins count
  // from the output's own edge.
  gtk_layer_set_exclusive_zone(window, -1);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  // Transparent where the figure is not.
  GdkScreen* screen = gtk_widget_get_screen(window_);
  // Without an RGBA visual the window still works, but is not transparent where the figure is not.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
  gtk_widget_set_app_paintable(window_, TRUE);
  gtk_widget_add_events(window_, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(window_, "draw", G_CALLBACK(&LayerFigure::OnDraw), this);
  g_signal_connect(window_, "enter-notify-event", G_CALLBACK(&LayerFigure::OnCrossing), this);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(&LayerFigure::OnCrossing), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(&LayerFigure::OnMotion), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(&LayerFigure::OnButton), this);
  // See OnClosed: the compositor closing the surface reaches the figure as a delete-event.
  g_signal_connect(window_, "delete-event", G_CALLBACK(&LayerFigure::OnClosed), this);
  Resize();
  Place();
  // Realizing creates the GdkWindow now, so the input shape can be set before the first map.
  gtk_widget_realize(window_);
  UpdateInputRegion();
}

LayerFigure::~LayerFigure() {
  // Handlers are disconnected first so destroying the window calls none of them on a
  // half-destroyed object.
  g_signal_handlers_disconnect_by_data(window_, this);
  if (monitor_ != nullptr) g_object_unref(monitor_);
  // A pending OnClosed idle is removed so it cannot call Place on a freed figure.
  if (replace_ != 0) g_source_remove(replace_);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

TRect LayerFigure::Rect() const {
  // In screen pixels: with scale 3 the side is 3 * kSide.
  const std::int32_t side = kSide * scale_;
  return TRect{place_.X, place_.Y, place_.X + side, place_.Y + side};
}

void LayerFigure::Resize() {
  // Rounded up so the whole figure fits: a screen side of 99 at factor 2 gives a 50-pixel window.
  const std::int32_t side = CeilDiv(std::int64_t{kSide} * scale_, factor_);
  gtk_widget_set_size_request(window_, side, side);
  gtk_window_resize(GTK_WINDOW(window_), side, side);
}

void LayerFigure::Place() {
  // The outputs as they are now, in logical pixels: they come and go.
  GdkDisplay* display = gtk_widget_get_display(window_);
  std::vector<TRect> rects;
  // Monitors are enumerated on every call, because outputs can be added or removed at any time.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    rects.push_back(TRect{r.x, r.y, r.x + r.width, r.y + r.height});
  }
  // A surface wholly off its output is never shown, and the compositor sends
  // it no frame events, so GTK would never draw it again: the figure is
  // unmapped while it overlaps no output, and mapped afresh when it does.
  const std::int32_t left = FloorDiv(place_.X, factor_), top = FloorDiv(place_.Y, factor_);
  const std::int32_t side = CeilDiv(std::int64_t{kSide} * scale_, factor_);
  // The overlap test is strict, so a figure just touching an output's edge counts as off it.
  onOutput_ = std::any_of(rects.begin(), rects.end(), [&](const TRect& r) {
    return left < r.Right && left + side > r.Left && top < r.Bottom && top + side > r.Top;
  });
  // The output under the figure's seat, and the margins from its top left
  // corner.
  const TPoint seat = SeatPoint(place_, scale_);
  GdkMonitor* best = nullptr;
  TRect origin{};
  if (!rects.empty()) {
    // The output nearest the point SeatPoint gives, converted to logical pixels, carries the
    // figure.
    const TRect& nearest = desktop::NearestRect(rects, TPoint{FloorDiv(seat.X, factor_), FloorDiv(seat.Y, factor_)});
    origin = nearest;
    // The monitor index is the offset of the returned element in rects, so NearestRect's result
    // must be a reference into that vector.
    best = gdk_display_get_monitor(display, static_cast<int>(&nearest - rects.data()));
  }
  // The monitor reference is held, and gtk_layer_set_monitor is called only when the output
  // changes. With no outputs the monitor is null and the margins count from 0, 0.
  if (best != monitor_) {
    if (monitor_ != nullptr) g_object_unref(monitor_);
    monitor_ = best != nullptr ? GDK_MONITOR(g_object_ref(best)) : nullptr;
    gtk_layer_set_monitor(GTK_WINDOW(window_), best);
  }
  // Margins are relative to the chosen output: an output at logical (1920, 0) with left 2000 gives
  // a left margin of 80.
  gtk_layer_set_margin(GTK_WINDOW(window_), GTK_LAYER_SHELL_EDGE_LEFT, left - origin.Left);
  gtk_layer_set_margin(GTK_WINDOW(window_), GTK_LAYER_SHELL_EDGE_TOP, top - origin.Top);
  ShowAsMeant();
}

void LayerFigure::ShowAsMeant() {
  const bool show = visible_ && onOutput_;
  // Hiding first makes the show below create a new surface in place of the one the compositor
  // closed.
  if (show && closed_ && mapped_) {
    // A surface the compositor closed is made anew by mapping it again.
    gtk_widget_hide(window_);
    mapped_ = false;
  }
  // Nothing happens when the window is already in the wanted state.
  if (show == mapped_) return;
  mapped_ = show;
  if (show) {
    closed_ = false;
    gtk_widget_show(window_);
    // The input shape is set again on the newly mapped window.
    UpdateInputRegion();
  } else {
    gtk_widget_hide(window_);
    // An unmapped figure cannot be under the pointer, so a leave is reported.
    SetPointer(false, 0, 0);
  }
}

void LayerFigure::Move(TPoint place) {
  if (place == place_) return;
  place_ = place;
  Place();
}

void LayerFigure::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  ShowAsMeant();
}

void LayerFigure::SetScale(std::int32_t scale) {
  scale = std::max(scale, 1);
  if (scale == scale_) return;
  scale_ = scale;
  Resize();
  Place();
  Render();
}

void LayerFigure::OutputsChanged(std::int32_t factor) {
  factor = std::max(factor, 1);
  const bool rescaled = factor != factor_;
  factor_ = factor;
  // Size and pixels change only with the factor, but outputs may have moved, so Place always runs.
  if (rescaled) Resize();
  Place();
  if (rescaled) Render();
}

void LayerFigure::SetAlpha(std::uint8_t alpha) {
  if (alpha == alpha_) return;
  alpha_ = alpha;
  // Alpha is applied only at draw time, so no re-render is needed.
  gtk_widget_queue_draw(window_);
}

void LayerFigure::Present(const TBitmap& picture) {
  // The picture is kept so Render can run again when the scale changes.
  picture_ = picture;
  Render();
}

void LayerFigure::Render() {
  const TBitmap& picture = picture_;
  const std::int32_t side = kSide * scale_;
  // One word per screen pixel, zeroed: side × side words, each picture pixel becoming a scale_ ×
  // scale_ block.
  pixels_.assign(static_cast<std::size_t>(side) * side, 0);
  ScaleNearest(picture, kSide, kSide, scale_, kKeyWord, pixels_.data());
  // The key colour is transparent; the rest opaque (premultiplied ARGB).
  for (std::uint32_t& p : pixels_) p = p == kKeyWord ? 0u : (0xFF000000u | p);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(kSide) * kSide, 0);
  // The mask is kSide × kSide at picture resolution, clipped to the picture's own size; cells
  // outside it stay 0 and take no input.
  for (std::int32_t y = 0; y < kSide && y < picture.Height(); ++y)
    for (std::int32_t x = 0; x < kSide && x < picture.Width(); ++x)
      mask[static_cast<std::size_t>(y) * kSide + x] =
          picture.Bits()[static_cast<std::size_t>(y) * picture.Width() + x] != kKeyWord;
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  // The surface borrows pixels_ with a stride of side * 4 bytes and does not copy it.
  surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()), CAIRO_FORMAT_ARGB32,
                                                 side, side, side * 4);
  mask_ = std::move(mask);
  UpdateInputRegion();
  gtk_widget_queue_draw(window_);
}

void LayerFigure::UpdateInputRegion() {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // Before realizing, or before the first Render, there is nothing to shape.
  if (gdk == nullptr || mask_.empty()) return;
  // Each run of figure pixels in a row, in logical pixels of the surface.
  cairo_region_t* region = cairo_region_create();
  const std::int64_t s = scale_;
  // Adjacent figure pixels in a row merge into one rectangle. With scale 3 and factor 2, a run
  // over x 2..5 gives left FloorDiv(6, 2) = 3 and right CeilDiv(15, 2) = 8, so a width of 5
  // logical pixels.
  for (std::int32_t y = 0; y < kSide; ++y) {
    const std::uint8_t* row = mask_.data() + static_cast<std::size_t>(y) * kSide;
    for (std::int32_t x = 0; x < kSide;) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      std::int32_t end = x;
      while (end < kSide && row[end] != 0) ++end;
      const std::int32_t left = FloorDiv(x * s, factor_), top = FloorDiv(y * s, factor_);
      const cairo_rectangle_int_t run{left, top, CeilDiv(end * s, factor_) - left,
                                      CeilDiv((y + 1) * s, factor_) - top};
      cairo_region_union_rectangle(region, &run);
      x = end;
    }
  }
  gdk_window_input_shape_combine_region(gdk, region, 0, 0);
  cairo_region_destroy(region);
}

gboolean LayerFigure::OnDraw(GtkWidget*, cairo_t* cr, gpointer param) {
  auto* self = static_cast<LayerFigure*>(param);
  // The SOURCE operator clears the old contents to full transparency, which OVER would not do.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  if (self->surface_ == nullptr) return TRUE;
  // Screen pixels are the device's: the picture is drawn at the device's
  // resolution, each picture pixel an exact block.
  cairo_surface_set_device_scale(self->surface_, self->factor_, self->factor_);
  cairo_set_source_surface(cr, self->surface_, 0, 0);
  // Nearest filtering keeps each picture pixel a sharp block.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint_with_alpha(cr, self->alpha_ / 255.0);
  return TRUE;
}

void LayerFigure::SetPointer(bool on, double x, double y) {
  const bool crossed = on != pointerOn_;
  pointerOn_ = on;
  if (on) {
    // Converts to screen pixels: event x 10.5 at factor 2 with place_.X 100 gives 100 + floor(21)
    // = 121.
    pointer_ = TPoint{static_cast<std::int32_t>(place_.X + std::floor(x * factor_)),
                      static_cast<std::int32_t>(place_.Y + std::floor(y * factor_))};
  }
  // onPointer_ fires only when the pointer enters or leaves, not on each motion.
  if (crossed && onPointer_) onPointer_();
}

gboolean LayerFigure::OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer param) {
  static_cast<LayerFigure*>(param)->SetPointer(event->type == GDK_ENTER_NOTIFY, event->x, event->y);
  // FALSE lets the event go on to other handlers.
  return FALSE;
}

gboolean LayerFigure::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer param) {
  static_cast<LayerFigure*>(param)->SetPointer(true, event->x, event->y);
  return FALSE;
}

gboolean LayerFigure::OnClosed(GtkWidget*, GdkEvent*, gpointer param) {
  // gtk-layer-shell closes the window when the compositor closes the
  // surface (its output went away); the figure stays, to be mapped afresh on
  // an output at its next place.
  auto* self = static_cast<LayerFigure*>(param);
  self->closed_ = true;
  // At most one idle Place is pending; it runs after the current event is handled.
  if (self->replace_ == 0) {
    self->replace_ = g_idle_add(
        [](gpointer figure) -> gboolean {
          auto* f = static_cast<LayerFigure*>(figure);
          f->replace_ = 0;
          f->Place();
          return G_SOURCE_REMOVE;
        },
        self);
  }
  // TRUE stops GTK's default delete handling, which would destroy the window the figure keeps.
  return TRUE;
}

gboolean LayerFigure::OnButton(GtkWidget*, GdkEventButton* event, gpointer param) {
  auto* self = static_cast<LayerFigure*>(param);
  // Only a secondary-button release counts, and only while the figure takes input and a handler is
  // set; the position is in the window's logical pixels.
  if (event->button == GDK_BUTTON_SECONDARY && self->takesInput_ && self->onContextMenu_) {
    const GdkRectangle at{static_cast<int>(event->x), static_cast<int>(event->y), 1, 1};
    self->onContextMenu_(gtk_widget_get_window(self->window_), at, reinterpret_cast<const GdkEvent*>(event));
  }
  // Every button release is consumed, whether or not a menu was asked for.
  return TRUE;
}

}  // namespace murla::wayland
