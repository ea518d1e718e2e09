/*
 * Builds one GTK menu from the engine's item list, each entry a glyph and caption in a horizontal
 * box tagged with its command number, and reopens that same menu on every Popup. Popup rewrites
 * captions by position, stores the two callbacks and shows the menu; GTK then calls OnDeactivate
 * on close and OnActivate for a chosen item, which reach the stored callbacks through the `this`
 * given at connection. The destructor disconnects these handlers before destroying the menu.
 */
#include "linux/popup_menu.h"

#include "engine/glyph.h"
#include "linux/resources.h"

namespace murla::desktop {
namespace {

constexpr const char* kCommandKey = "murla-command";

// A glyph resource as a picture GTK can show, or null.
GdkPixbuf* LoadGlyph(const char* name) {
  // Null when the resource is absent or does not decode; AddItem then shows an empty image so the
  // caption keeps its place.
  const ResourceBytes bytes = FindResource("glyphs", name);
  RgbaImage image;
  if (!bytes || !DecodeGlyph(bytes.data, bytes.size, image)) return nullptr;
  GBytes* pixels = g_bytes_new(image.Rgba.data(), image.Rgba.size());
  // Rows are width*4 bytes with alpha, matching the packed RGBA; the pixbuf keeps its own
  // reference to the bytes, so dropping ours below leaves the pixels alive.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, image.Width, image.Height,
                                                image.Width * 4);
  g_bytes_unref(pixels);
  return pixbuf;
}

}  // namespace

PopupMenu1::PopupMenu1(const std::vector<MenuItem>& items) {
  menu_ = gtk_menu_new();
  // Owns the menu outright instead of holding a floating reference; the destructor's unref
  // balances this.
  g_object_ref_sink(menu_);
  for (const MenuItem& item : items) AddItem(item);
  gtk_widget_show_all(menu_);
  g_signal_connect(menu_, "deactivate", G_CALLBACK(&PopupMenu1::OnDeactivate), this);
  // Only the left button chooses: other buttons' releases stop here.
  g_signal_connect(menu_, "button-release-event", G_CALLBACK(&PopupMenu1::OnButton), this);
}

PopupMenu1::~PopupMenu1() {
  if (menu_ != nullptr) {
    g_signal_handlers_disconnect_by_data(menu_, this);
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void PopupMenu1::AddItem(const MenuItem& entry) {
  if (entry.separator) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
    // The null slot keeps labels_ aligned with item positions, which Popup relies on when it
    // matches items by index.
    labels_.push_back(nullptr);
    return;
  }
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GdkPixbuf* picture = entry.glyph != nullptr ? LoadGlyph(entry.glyph) : nullptr;
  GtkWidget* image = picture != nullptr ? gtk_image_new_from_pixbuf(picture) : gtk_image_new();
  if (picture != nullptr) g_object_unref(picture);
  GtkWidget* label = gtk_label_new(entry.caption.c_str());
  gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
  gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  // The command rides on the widget as an int packed in a pointer, read back by OnActivate.
  g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(static_cast<int>(entry.command)));
  g_signal_connect(item, "activate", G_CALLBACK(&PopupMenu1::OnActivate), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  labels_.push_back(label);
}

void PopupMenu1::Popup(GdkWindow* anchor, const GdkRectangle& at, const GdkEvent* trigger,
                       const std::vector<MenuItem>& items, std::function<void()> closed,
                       std::function<void(MenuCommand)> chosen) {
  // Only captions change; item count and order are fixed at construction, so extra entries on
  // either side are ignored.
  for (std::size_t i = 0; i < items.size() && i < labels_.size(); ++i) {
    if (labels_[i] != nullptr) gtk_label_set_text(GTK_LABEL(labels_[i]), items[i].caption.c_str());
  }
  closed_ = std::move(closed);
  chosen_ = std::move(chosen);

  gtk_menu_popup_at_rect(GTK_MENU(menu_), anchor, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  // If the menu did not appear, the close callback still runs so the caller is not left waiting
  // for it.
  if (!gtk_widget_get_visible(menu_)) OnDeactivate(GTK_MENU_SHELL(menu_), this);
}

void PopupMenu1::Cancel() {
  if (gtk_widget_get_visible(menu_)) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu_));
}

gboolean PopupMenu1::OnButton(GtkWidget*, GdkEventButton* event, gpointer) {
  // TRUE stops the release for any button but 1, so the item under the pointer is not activated.
  return event->button != 1 ? TRUE : FALSE;
}

void PopupMenu1::OnDeactivate(GtkMenuShell*, gpointer param) {
  auto* self = static_cast<PopupMenu1*>(param);
  if (self->closed_) self->closed_();
}

void PopupMenu1::OnActivate(GtkMenuItem* item, gpointer param) {
  auto* self = static_cast<PopupMenu1*>(param);
  const int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kCommandKey));
  if (self->chosen_) self->chosen_(static_cast<MenuCommand>(command));
}

}  // namespace murla::desktop
