// The mascot's context menu (GTK), drawn from the engine's description: the
// two switches, About and Close, each with its glyph at the left of its
// caption.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/menu.h"

namespace murla::desktop {

class PopupMenu1 {
 public:
  // Builds the menu of `items` (engine/menu.h) with their glyphs; GTK must
  // be running.
  explicit PopupMenu1(const std::vector<MenuItem>& items);
  ~PopupMenu1();
  PopupMenu1(const PopupMenu1&) = delete;
  PopupMenu1& operator=(const PopupMenu1&) = delete;

  // Opens the menu with its top-left corner at the top-left of `at`, a
  // rectangle of `anchor`, for the button event `trigger` (GTK's pointer
  // grab and the popup's parent come from it), the items' captions as
  // `items` give them now. Items are chosen with the left button only.
  // `closed` hears when the menu has gone (chosen or not), then `chosen` the
  // chosen item's command, if any.
  void Popup(GdkWindow* anchor, const GdkRectangle& at, const GdkEvent* trigger, const std::vector<MenuItem>& items,
             std::function<void()> closed, std::function<void(MenuCommand)> chosen);
  // Closes the menu, if open, with no item chosen.
  void Cancel();

 private:
  void AddItem(const MenuItem& item);
  static void OnActivate(GtkMenuItem* item, gpointer self);
  static void OnDeactivate(GtkMenuShell* shell, gpointer self);
  static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);

  GtkWidget* menu_ = nullptr;
  std::vector<GtkWidget*> labels_;  // each item's caption, in order; null for separators
  std::function<void()> closed_;
  std::function<void(MenuCommand)> chosen_;
};

}  // namespace murla::desktop
