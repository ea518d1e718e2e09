#include "wayland/menu_anchor.h"

#include <gdk/gdkx.h>

namespace murla::wayland {

MenuAnchor::MenuAnchor(Open open, std::function<void()> dismiss)
    : open_(std::move(open)), dismiss_(std::move(dismiss)) {
  // A managed window (not a popup), so that the Shell gives it the keyboard;
  // no frame, no taskbar or pager entry, transparent, and no input region.
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_title(window, "murla");
  gtk_window_set_default_size(window, 1, 1);
  gtk_window_set_resizable(window, FALSE);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) gtk_widget_set_visual(window_, rgba);
  gtk_widget_set_app_paintable(window_, TRUE);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(&MenuAnchor::OnFocusIn), this);
}

MenuAnchor::~MenuAnchor() {
  if (focusWait_ != 0) g_source_remove(focusWait_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void MenuAnchor::OpenAt(int x, int y) {
  if (waiting_ || menuOpen_) return;
  x_ = x;
  y_ = y;
  waiting_ = true;
  gtk_window_move(GTK_WINDOW(window_), x, y);
  gtk_widget_show(window_);
  cairo_region_t* none = cairo_region_create();
  gtk_widget_input_shape_combine_region(window_, none);
  cairo_region_destroy(none);
  // The click came to the Shell, not to X: the X server's time now stands
  // for the user's action, so that the Shell lets the anchor take the
  // keyboard.
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  gtk_window_present_with_time(GTK_WINDOW(window_), gdk_x11_get_server_time(gdkWindow));
  focusWait_ = g_timeout_add(kFocusWaitMs, &MenuAnchor::OnFocusWaitOver, this);
}

void MenuAnchor::OpenMenu() {
  if (focusWait_ != 0) g_source_remove(focusWait_);
  focusWait_ = 0;
  waiting_ = false;
  menuOpen_ = true;
  // Where the Shell put the anchor, the menu's corner goes to the click.
  GdkWindow* window = gtk_widget_get_window(window_);
  gint left = 0, top = 0;
  gdk_window_get_origin(window, &left, &top);
  // The click came to the Shell, not to GTK: an event standing for it,
  // from the seat's pointer, for the menu's grab.
  GdkEvent* click = gdk_event_new(GDK_BUTTON_RELEASE);
  click->button.window = GDK_WINDOW(g_object_ref(window));
  click->button.button = GDK_BUTTON_SECONDARY;
  click->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  open_(window, GdkRectangle{x_ - left, y_ - top, 1, 1}, click);
  gdk_event_free(click);
}

void MenuAnchor::Closed() {
  if (!menuOpen_ && !waiting_) return;
  menuOpen_ = false;
  waiting_ = false;
  keyboardTaken_ = false;
  if (focusWait_ != 0) g_source_remove(focusWait_);
  focusWait_ = 0;
  gtk_widget_hide(window_);
}

gboolean MenuAnchor::OnFocusIn(GtkWidget*, GdkEvent*, gpointer param) {
  auto* self = static_cast<MenuAnchor*>(param);
  if (self->waiting_) self->OpenMenu();
  return FALSE;
}

void MenuAnchor::KeyboardOnOwnWindow(bool own) {
  if (!menuOpen_) return;
  if (own)
    keyboardTaken_ = true;
  else if (keyboardTaken_ && dismiss_)
    dismiss_();
}

gboolean MenuAnchor::OnFocusWaitOver(gpointer param) {
  auto* self = static_cast<MenuAnchor*>(param);
  self->focusWait_ = 0;
  if (self->waiting_) self->OpenMenu();
  return G_SOURCE_REMOVE;
}

}  // namespace murla::wayland
