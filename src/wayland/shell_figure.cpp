/*
 * Shows the figure through murla's GNOME Shell extension over D-Bus rather than drawing it. Each
 * distinct picture is sent once with AddFrame under a number counted from 1 and found again by its
 * bytes. Every change to place, scale, factor, alpha, visibility or frame only schedules one
 * high-priority idle, which then calls Show with the current state, or Hide. Pointer crossings and
 * right-clicks that the Shell reports arrive through OnPointer and OnContextMenu, and a
 * right-click opens the menu from a 1x1 popup window of murla's own.
 */
#include "wayland/shell_figure.h"

#include <algorithm>
#include <cstdio>

#include "wayland/gnome_source.h"

namespace murla::wayland {

// Scale and factor are clamped to at least 1, so the divisions in Send never divide by zero.
ShellFigure::ShellFigure(GDBusConnection* bus, std::string shell, TPoint place, std::int32_t scale,
                         std::int32_t factor)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      shell_(std::move(shell)),
      place_(place),
      scale_(std::max(scale, 1)),
      factor_(std::max(factor, 1)) {}

ShellFigure::~ShellFigure() {
  // A pending idle is dropped and a shown figure hidden; the flush makes the asynchronous Hide go
  // out before the connection is released.
  if (idle_ != 0) g_source_remove(idle_);
  if (shown_) Call("Hide", nullptr);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
  if (anchor_ != nullptr) gtk_widget_destroy(anchor_);
}

TRect ShellFigure::Rect() const {
  // A square of kSide picture pixels per scale step: at scale 2 the side is 2 * kSide.
  const std::int32_t side = kSide * scale_;
  return TRect{place_.X, place_.Y, place_.X + side, place_.Y + side};
}

void ShellFigure::Move(TPoint place) {
  if (place == place_) return;
  place_ = place;
  Changed();
}

void ShellFigure::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Hiding also ends a pointer crossing, so the handler hears the pointer leave.
  if (!visible) OnPointer(false, 0, 0);
  Changed();
}

void ShellFigure::SetScale(std::int32_t scale) {
  scale = std::max(scale, 1);
  if (scale == scale_) return;
  scale_ = scale;
  Changed();
}

void ShellFigure::OutputsChanged(std::int32_t factor) {
  factor = std::max(factor, 1);
  if (factor == factor_) return;
  factor_ = factor;
  Changed();
}

void ShellFigure::SetAlpha(std::uint8_t alpha) {
  if (alpha == alpha_) return;
  alpha_ = alpha;
  Changed();
}

void ShellFigure::Present(const TBitmap& picture) {
  // Premultiplied RGBA; the key colour transparent, the rest opaque.
  std::string rgba(static_cast<std::size_t>(kSide) * kSide * 4, '\0');
  // Rows and columns past kSide or past the picture's own size stay zero, as do key-colour pixels;
  // all-zero bytes are fully transparent in premultiplied RGBA.
  for (std::int32_t y = 0; y < kSide && y < picture.Height(); ++y) {
    for (std::int32_t x = 0; x < kSide && x < picture.Width(); ++x) {
      const std::uint32_t p = picture.Bits()[static_cast<std::size_t>(y) * picture.Width() + x];
      if (p == kKeyWord) continue;
      char* out = &rgba[(static_cast<std::size_t>(y) * kSide + x) * 4];
      // Channels come from the word as red in bits 16-23, green in 8-15 and blue in 0-7.
      out[0] = static_cast<char>(p >> 16);
      out[1] = static_cast<char>(p >> 8);
      out[2] = static_cast<char>(p);
      out[3] = static_cast<char>(0xFF);
    }
  }
  // Frames are keyed by their whole byte string, so a picture seen before reuses its number and
  // sends no AddFrame.
  auto known = frames_.find(rgba);
  if (known == frames_.end()) {
    // Numbers start at 1 because frame_ 0 means no frame yet, which Send treats as nothing to
    // show.
    const std::uint32_t number = static_cast<std::uint32_t>(frames_.size()) + 1;
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, rgba.data(), rgba.size(), 1);
    // AddFrame is called at once while Show waits for the idle, so the frame goes out before the
    // Show that names it.
    Call("AddFrame", g_variant_new("(uii@ay)", number, kSide, kSide, bytes));
    known = frames_.emplace(std::move(rgba), number).first;
  }
  // The frame already shown: nothing to send.
  if (known->second == frame_) return;
  frame_ = known->second;
  Changed();
}

void ShellFigure::Changed() {
  // Any number of changes before the idle runs end in a single Send.
  if (idle_ == 0) idle_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, &ShellFigure::OnIdle, this, nullptr);
}

gboolean ShellFigure::OnIdle(gpointer param) {
  auto* self = static_cast<ShellFigure*>(param);
  // Cleared first, so a change made during Send schedules a new idle.
  self->idle_ = 0;
  self->Send();
  return G_SOURCE_REMOVE;
}

// Screen pixels are turned into the stage's logical pixels by integer division: place (301, 150)
// at factor 2 becomes (150, 75), and scale 3 becomes 1.5.
void ShellFigure::Send() {
  if (!visible_ || frame_ == 0) {
    // Hide is sent only while shown, so repeated hides cost no calls.
    if (shown_) Call("Hide", nullptr);
    shown_ = false;
    return;
  }
  // The Shell's stage is in logical pixels.
  Call("Show", g_variant_new("(uiidy)", frame_, place_.X / factor_, place_.Y / factor_,
                             static_cast<double>(scale_) / factor_, alpha_));
  shown_ = true;
}

void ShellFigure::Call(const char* method, GVariant* args) {
  // Asynchronous, with the default timeout; the reply callback takes no user data, so it needs
  // nothing of the figure, and a failure is only printed.
  g_dbus_connection_call(bus_, shell_.c_str(), GnomeSource::kFigurePath, GnomeSource::kFigureInterface, method, args,
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         [](GObject* bus, GAsyncResult* result, gpointer) {
                           GError* error = nullptr;
                           GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
                           if (answer != nullptr) {
                             g_variant_unref(answer);
                           } else {
                             std::fprintf(stderr, "murla: the GNOME Shell extension: %s\n", error->message);
                             g_error_free(error);
                           }
                         },
                         nullptr);
}

void ShellFigure::OnPointer(bool on, int x, int y) {
  // The pointer counts as on only while the figure is visible, and its point goes from the Shell's
  // logical pixels to screen pixels: (10, 20) at factor 2 becomes (20, 40).
  const bool now = on && visible_;
  const bool crossed = now != pointerOn_;
  pointerOn_ = now;
  if (pointerOn_) pointer_ = TPoint{x * factor_, y * factor_};
  // The handler hears only crossings, not moves.
  if (crossed && onPointer_) onPointer_();
}

void ShellFigure::OnContextMenu(int x, int y) {
  // Ignored unless takesInput_ is set and a menu handler is given.
  if (!takesInput_ || !onContextMenu_) return;
  // A small window of murla's own under the pointer, for the menu to open
  // at (GTK opens a menu only from a window of its own).
  if (anchor_ == nullptr) {
    // Made once and reused for every later menu.
    anchor_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_default_size(GTK_WINDOW(anchor_), 1, 1);
    GdkScreen* screen = gtk_widget_get_screen(anchor_);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(anchor_, rgba);
    gtk_widget_set_app_paintable(anchor_, TRUE);
  }
  gtk_window_move(GTK_WINDOW(anchor_), x, y);  // the Shell's logical pixels
  gtk_widget_show(anchor_);
  // The click came to the Shell, not to GTK: an event standing for it,
  // from the seat's pointer, for the menu's grab.
  GdkWindow* window = gtk_widget_get_window(anchor_);
  GdkEvent* click = gdk_event_new(GDK_BUTTON_RELEASE);
  click->button.window = GDK_WINDOW(g_object_ref(window));
  click->button.button = GDK_BUTTON_SECONDARY;
  click->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  // The rectangle is the anchor's whole 1x1 area, so the menu opens at the click.
  onContextMenu_(window, GdkRectangle{0, 0, 1, 1}, click);
  gdk_event_free(click);
}

}  // namespace murla::wayland
