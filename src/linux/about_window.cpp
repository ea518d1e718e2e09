#include "linux/about_window.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <string>

#include "engine/about_layout.h"
#include "engine/label_wrap.h"
#include "linux/resources.h"

namespace murla::desktop {
namespace {

// A wider desktop font than the one the layout was made for is made smaller,
// down to this size.
constexpr double kMinFontPoints = 6.5;

GdkPixbuf* LoadPixbuf(const char* folder, const char* name) {
  const ResourceBytes bytes = FindResource(folder, name);
  if (!bytes) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(bytes.data), bytes.size, nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

void Outline(cairo_t* cr, int left, int top, int right, int bottom) {
  cairo_rectangle(cr, left + 0.5, top + 0.5, right - left, bottom - top);
  cairo_stroke(cr);
}

}  // namespace

TForm2::TForm2() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), TheAboutLayout().Caption);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_NORMAL);
  // Like an owned window on Windows: no taskbar button of its own.
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
  if (GdkPixbuf* icon = LoadPixbuf("icon", "MAINICON.ico")) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }
  portrait_ = LoadPixbuf("about", "portrait.png");

  // The layout shared with the Windows program, in pixels at 96 dpi, which
  // GTK scales itself.
  const AboutLayout& layout = TheAboutLayout();
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, layout.ClientWidth, layout.ClientHeight);
  // The portrait, its frame and the labels are painted on one surface.
  GtkWidget* canvas = gtk_drawing_area_new();
  gtk_widget_set_size_request(canvas, layout.ClientWidth, layout.ClientHeight);
  g_signal_connect(canvas, "draw", G_CALLBACK(&TForm2::OnDrawPortrait), this);
  gtk_fixed_put(GTK_FIXED(fixed), canvas, 0, 0);

  GtkWidget* button = gtk_button_new_with_label(layout.ButtonCaption);
  gtk_widget_set_size_request(button, layout.Button.Width, layout.Button.Height);
  gtk_widget_set_can_default(button, FALSE);
  // Room for the caption in the button's small rectangle.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "* { padding: 0px 2px; min-height: 0px; min-width: 0px; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_fixed_put(GTK_FIXED(fixed), button, layout.Button.Left, layout.Button.Top);
  g_signal_connect(button, "clicked", G_CALLBACK(&TForm2::OnButton1Click), this);
  gtk_container_add(GTK_CONTAINER(window_), fixed);
  gtk_window_set_focus(GTK_WINDOW(window_), button);

  g_signal_connect(window_, "delete-event", G_CALLBACK(&TForm2::OnDelete), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(&TForm2::OnMap), this);
  gtk_widget_show_all(fixed);
  gtk_widget_realize(window_);
}

TForm2::~TForm2() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
  if (portrait_ != nullptr) g_object_unref(portrait_);
}

bool TForm2::Owns(WindowHandle window) const {
  GdkWindow* gdk = window_ != nullptr ? gtk_widget_get_window(window_) : nullptr;
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) && gdk_x11_window_get_xid(gdk) == window;
}

void TForm2::Show() {
  if (window_ == nullptr) return;
  GtkWindow* window = GTK_WINDOW(window_);
  // Where the program may place its windows (X11); a Wayland compositor
  // places them itself.
  if (!gtk_widget_get_visible(window_) && GDK_IS_X11_DISPLAY(gtk_widget_get_display(window_))) {
    if (!shownBefore_) {
      // Centred on the whole desktop, all monitors together: first by the
      // client's size, then, once the window manager has framed it, by the
      // frame's (OnMap).
      shownBefore_ = true;
      centring_ = true;
      GdkWindow* root = gdk_get_default_root_window();
      int width = 0, height = 0;
      gtk_window_get_size(window, &width, &height);
      left_ = std::max(0, (gdk_window_get_width(root) - width) / 2);
      top_ = std::max(0, (gdk_window_get_height(root) - height) / 2);
    }
    // Shown again where it was left.
    gtk_window_move(window, left_, top_);
  }
  gtk_window_present(window);
}

void TForm2::Activate() {
  // Stamped with the server's time now, as a user's own request is: a window
  // manager that keeps a newly mapped window from taking the focus leaves it
  // inactive otherwise.
  GdkWindow* gdk = gtk_widget_get_window(window_);
  const guint32 now = gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(window_), now);
}

gboolean TForm2::OnMap(GtkWidget* widget, GdkEvent*, gpointer param) {
  auto* self = static_cast<TForm2*>(param);
  // GDK on Wayland sends a map event at every present, this one's too: the
  // present in Show has raised and activated the window there.
  if (!GDK_IS_X11_WINDOW(gtk_widget_get_window(widget))) return FALSE;
  // Shown: raised and active, as on every showing.
  self->Activate();
  if (!self->centring_) return FALSE;
  self->centring_ = false;
  // The frame's size is known now: the whole window, frame and all, goes to
  // the middle of the desktop (its top left corner is the window's place).
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
  GdkWindow* root = gdk_get_default_root_window();
  self->left_ = std::max(0, (gdk_window_get_width(root) - frame.width) / 2);
  self->top_ = std::max(0, (gdk_window_get_height(root) - frame.height) / 2);
  if (frame.x != self->left_ || frame.y != self->top_) gtk_window_move(GTK_WINDOW(widget), self->left_, self->top_);
  return FALSE;
}

void TForm2::Hide() {
  gtk_window_get_position(GTK_WINDOW(window_), &left_, &top_);
  gtk_widget_hide(window_);
}

gboolean TForm2::OnDelete(GtkWidget*, GdkEvent*, gpointer param) {
  // The title bar's close button and Alt+F4 hide it, like Button1.
  static_cast<TForm2*>(param)->Hide();
  return TRUE;
}

void TForm2::OnButton1Click(GtkButton*, gpointer param) { static_cast<TForm2*>(param)->Hide(); }

gboolean TForm2::OnDrawPortrait(GtkWidget* widget, cairo_t* cr, gpointer param) {
  auto* self = static_cast<TForm2*>(param);
  const AboutLayout& about = TheAboutLayout();
  // Image1: the portrait blended over the window's background.
  if (self->portrait_ != nullptr) {
    gdk_cairo_set_source_pixbuf(cr, self->portrait_, about.Image1.Left, about.Image1.Top);
    cairo_paint(cr);
  }
  // Bevel1, lowered: the highlight outline one pixel right and down, then
  // the shadow outline over it.
  cairo_set_line_width(cr, 1);
  const int left = about.Bevel1.Left, top = about.Bevel1.Top;
  const int right = about.Bevel1.Right() - 1, bottom = about.Bevel1.Bottom() - 1;
  cairo_set_source_rgb(cr, 1, 1, 1);
  Outline(cr, left + 1, top + 1, right, bottom);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  Outline(cr, left, top, right - 1, bottom - 1);

  // Label1 to Label4: the desktop's font at the layout's 8 points,
  // word-wrapped, cut off at their rectangles.
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA text{};
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &text);
  PangoFontDescription* font = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_FONT, &font, nullptr);
  if (font == nullptr) font = pango_font_description_from_string("Sans");
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  const MeasureText measure = [layout](std::string_view piece) {
    pango_layout_set_text(layout, piece.data(), static_cast<int>(piece.size()));
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    return static_cast<std::int32_t>(width);
  };
  int lineHeight = 0;
  auto useSize = [&](double points) {
    pango_font_description_set_size(font, static_cast<gint>(points * PANGO_SCALE));
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "Ag", -1);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, &lineHeight);
  };
  // The labels were laid out for a narrow 8-point font; a wider desktop font
  // is made smaller, down to 6.5 points, until every label breaks into no
  // more lines than it was laid out for.
  if (self->fontPoints_ == 0) {
    self->fontPoints_ = kMinFontPoints;
    for (double points = about.FontPoints; points >= kMinFontPoints; points -= 0.25) {
      useSize(points);
      bool fits = true;
      for (const AboutLabel& label : about.Labels) {
        const auto lines = WrapLabelText(label.Text, label.Rect.Width, measure);
        fits = fits && static_cast<int>(lines.size()) <= label.Lines;
        // A part that a run of blanks ends takes one whole line.
        const std::string_view text = label.Text;
        const std::size_t run = text.find("  ");
        if (run != std::string_view::npos) fits = fits && measure(text.substr(0, run)) <= label.Rect.Width;
      }
      if (fits) {
        self->fontPoints_ = points;
        break;
      }
    }
  }
  useSize(self->fontPoints_);
  for (const AboutLabel& label : about.Labels) {
    cairo_save(cr);
    cairo_rectangle(cr, label.Rect.Left, label.Rect.Top, label.Rect.Width, label.Rect.Height);
    cairo_clip(cr);
    if (label.Navy) {
      cairo_set_source_rgb(cr, RedOf(kAboutNavy) / 255.0, GreenOf(kAboutNavy) / 255.0, BlueOf(kAboutNavy) / 255.0);
    } else {
      gdk_cairo_set_source_rgba(cr, &text);
    }
    int y = label.Rect.Top;
    for (const std::string& line : WrapLabelText(label.Text, label.Rect.Width, measure)) {
      if (y >= label.Rect.Bottom()) break;
      pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
      cairo_move_to(cr, label.Rect.Left, y);
      pango_cairo_show_layout(cr, layout);
      y += lineHeight;
    }
    cairo_restore(cr);
  }
  g_object_unref(layout);
  pango_font_description_free(font);
  return FALSE;
}

}  // namespace murla::desktop
