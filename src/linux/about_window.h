// The About window (GTK): portrait, title, the figure's name and origin, the
// author's credit, the closing chord hint and a button that hides it again.
#pragma once

#include <gtk/gtk.h>

#include "engine/types.h"

namespace murla::desktop {

class TForm2 {
 public:
  TForm2();  // creates the window, hidden; GTK must be running
  ~TForm2();
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  // The first showing centres the window on the whole desktop; later ones
  // keep the place where it was left. Shows it, raises it and activates it;
  // a window already shown is only raised and activated.
  void Show();
  // Whether the X window (or its window manager frame) is this window.
  bool Owns(WindowHandle window) const;

 private:
  void Hide();
  void Activate();
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnMap(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void OnButton1Click(GtkButton* button, gpointer self);
  static gboolean OnDrawPortrait(GtkWidget* widget, cairo_t* cr, gpointer self);

  GtkWidget* window_ = nullptr;
  GdkPixbuf* portrait_ = nullptr;
  bool shownBefore_ = false;
  bool centring_ = false;   // the first showing, until the frame is known
  int left_ = 0, top_ = 0;  // where it was last shown
  double fontPoints_ = 0;   // the labels' font size, once chosen
};

}  // namespace murla::desktop
