// The mascot's context menu (GTK): the two switches, About and Close, each
// with its glyph at the left of its caption.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace murla::x11 {

// What the menu reports: kMenuClosed when it has gone (chosen or not), then
// the chosen item's command, if any.
enum MenuCommand : int { kMenuClosed = 0, kMenuN1 = 1, kMenuN4 = 4, kMenuN5 = 5, kMenuN3 = 3 };

class PopupMenu1 {
 public:
  PopupMenu1();  // builds the menu and its glyphs; GTK must be running
  ~PopupMenu1();
  PopupMenu1(const PopupMenu1&) = delete;
  PopupMenu1& operator=(const PopupMenu1&) = delete;

  // Opens the menu with its top-left corner at the root position. Items are
  // chosen with the left button only. `done` hears kMenuClosed when the menu
  // closes, and then the command of the item chosen.
  void Popup(int rootX, int rootY, const std::string& n1Caption, const std::string& n4Caption,
             std::function<void(int)> done);

 private:
  GtkWidget* AddItem(const char* glyph, const std::string& caption, int command);
  static void OnActivate(GtkMenuItem* item, gpointer self);
  static void OnDeactivate(GtkMenuShell* shell, gpointer self);
  static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);

  GtkWidget* menu_ = nullptr;
  GtkWidget* n1Label_ = nullptr;
  GtkWidget* n4Label_ = nullptr;
  std::function<void(int)> done_;
};

}  // namespace murla::x11
