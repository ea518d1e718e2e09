/*
 * Builds a GTK context menu of four items, split by two separators, and reports the user's choice
 * through a callback. Each item is a horizontal box holding a glyph picture and a label, with its
 * command stored on the item under kCommandKey. The constructor builds the items once. Popup then
 * sets the two switch captions, stores the callback and opens the menu at a root position, using a
 * made-up right-button release as its trigger. Deactivation reports kMenuClosed and activation
 * reports the item's command. Releases of buttons other than the left one are stopped before the
 * menu sees them.
 */
#include "x11/popup_menu.h"

#include <gdk/gdkx.h>

#include "engine/glyph.h"
#include "x11/resources.h"

namespace murla::x11 {
namespace {

constexpr const char* kAboutCaption = "О программе...";
constexpr const char* kCloseCaption = "Закрыть";
constexpr const char* kCommandKey = "murla-command";

// A glyph resource as a picture GTK can show, or null.
GdkPixbuf* LoadGlyph(const char* name) {
  const ResourceBytes bytes = FindResource("glyphs", name);
  RgbaImage image;
  // A missing resource, or a glyph that fails to decode, leaves the item with an empty image.
  if (!bytes || !DecodeGlyph(bytes.data, bytes.size, image)) return nullptr;
  // The pixbuf holds its own reference to the bytes, so dropping this one at 633 keeps the pixels
  // alive.
  GBytes* pixels = g_bytes_new(image.Rgba.data(), image.Rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, image.Width, image.Height,
                                                image.Width * 4);
  g_bytes_unref(pixels);
  return pixbuf;
}

}  // namespace

PopupMenu1::PopupMenu1() {
  menu_ = gtk_menu_new();
  // ref_sink takes over the menu's floating reference, so the menu lives until the destructor's
  // unref.
  g_object_ref_sink(menu_);
  GtkWidget* n1 = AddItem("fade.bmp", "", kMenuN1);
  // The two switch items start with empty captions. Their labels are kept so that Popup can set
  // them on every opening.
  n1Label_ = GTK_WIDGET(g_object_get_data(G_OBJECT(n1), "murla-label"));
  GtkWidget* n4 = AddItem("sounds.bmp", "", kMenuN4);
  n4Label_ = GTK_WIDGET(g_object_get_data(G_OBJECT(n4), "murla-label"));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());  // N6
  AddItem("about.bmp", kAboutCaption, kMenuN5);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());  // N2
  AddItem("close.bmp", kCloseCaption, kMenuN3);
  gtk_widget_show_all(menu_);
  g_signal_connect(menu_, "deactivate", G_CALLBACK(&PopupMenu1::OnDeactivate), this);
  // Only the left button chooses: other buttons' releases stop here.
  g_signal_connect(menu_, "button-release-event", G_CALLBACK(&PopupMenu1::OnButton), this);
}

PopupMenu1::~PopupMenu1() {
  if (menu_ != nullptr) {
    // Handlers are disconnected first so that no signal raised while the menu is destroyed reaches
    // this object.
    g_signal_handlers_disconnect_by_data(menu_, this);
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

GtkWidget* PopupMenu1::AddItem(const char* glyph, const std::string& caption, int command) {
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GdkPixbuf* picture = LoadGlyph(glyph);
  GtkWidget* image = picture != nullptr ? gtk_image_new_from_pixbuf(picture) : gtk_image_new();
  if (picture != nullptr) g_object_unref(picture);
  GtkWidget* label = gtk_label_new(caption.c_str());
  gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
  gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  // The command is stored as a pointer-sized integer and read back in OnActivate.
  g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(command));
  g_object_set_data(G_OBJECT(item), "murla-label", label);
  g_signal_connect(item, "activate", G_CALLBACK(&PopupMenu1::OnActivate), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  return item;
}

void PopupMenu1::Popup(int rootX, int rootY, const std::string& n1Caption, const std::string& n4Caption,
                       std::function<void(int)> done) {
  gtk_label_set_text(GTK_LABEL(n1Label_), n1Caption.c_str());
  gtk_label_set_text(GTK_LABEL(n4Label_), n4Caption.c_str());
  done_ = std::move(done);

  // The click came through the program's other connection; GTK gets a
  // stand-in event for its pointer grab and the menu's place.
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* root = gdk_get_default_root_window();
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_RELEASE);
  // Freeing the event drops a reference on its window, hence the extra reference taken here.
  trigger->button.window = GDK_WINDOW(g_object_ref(root));
  trigger->button.button = 3;
  trigger->button.x = rootX;
  trigger->button.y = rootY;
  trigger->button.x_root = rootX;
  trigger->button.y_root = rootY;
  trigger->button.time = gdk_x11_display_get_user_time(display);
  gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  const GdkRectangle at{rootX, rootY, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu_), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // When GTK could not show the menu, no deactivate signal will come, so the caller is told
  // kMenuClosed here.
  if (!gtk_widget_get_visible(menu_)) OnDeactivate(GTK_MENU_SHELL(menu_), this);
}

gboolean PopupMenu1::OnButton(GtkWidget*, GdkEventButton* event, gpointer) {
  // TRUE stops the release here, so only button 1 can activate an item.
  return event->button != 1 ? TRUE : FALSE;
}

void PopupMenu1::OnDeactivate(GtkMenuShell*, gpointer param) {
  auto* self = static_cast<PopupMenu1*>(param);
  if (self->done_) self->done_(kMenuClosed);
}

void PopupMenu1::OnActivate(GtkMenuItem* item, gpointer param) {
  auto* self = static_cast<PopupMenu1*>(param);
  const int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kCommandKey));
  if (self->done_) self->done_(command);
}

}  // namespace murla::x11
