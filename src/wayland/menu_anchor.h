// Where murla's menu opens from on GNOME Shell, whose extension draws the
// figure while GTK runs on XWayland. A menu there is an X11 window: it hears
// keys only while an X11 window of murla's has the keyboard, and no click on
// a native window. So the menu opens from a transparent 1x1 X11 window that
// takes the keyboard first and keeps it while the menu is open: Escape then
// reaches the menu. A click outside it gives the keyboard to another window,
// which the X11 side does not hear while the menu holds the keys, but the
// Shell's window list tells: the menu then closes. When the menu has closed
// the anchor goes, and the Shell gives the keyboard back.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace murla::wayland {

class MenuAnchor {
 public:
  // Opens the menu from `anchor` at `at` (a rectangle of it), for the
  // stand-in click `trigger`.
  using Open = std::function<void(GdkWindow* anchor, GdkRectangle at, const GdkEvent* trigger)>;
  // `open` is called once the anchor has the keyboard; `dismiss` when the
  // keyboard goes from murla's windows to another's while the menu is open.
  MenuAnchor(Open open, std::function<void()> dismiss);
  ~MenuAnchor();
  MenuAnchor(const MenuAnchor&) = delete;
  MenuAnchor& operator=(const MenuAnchor&) = delete;

  // A right-click at (x, y) of the screen (the X display's pixels).
  void OpenAt(int x, int y);
  // The menu has closed.
  void Closed();
  // The desktop's window list, after each change: whether the window with
  // the keyboard is murla's own.
  void KeyboardOnOwnWindow(bool own);

 private:
  // Without the keyboard after this long (the Shell refused it), the menu
  // opens all the same.
  static constexpr guint kFocusWaitMs = 1000;

  void OpenMenu();
  static gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnFocusWaitOver(gpointer self);

  Open open_;
  std::function<void()> dismiss_;
  GtkWidget* window_ = nullptr;
  int x_ = 0;
  int y_ = 0;
  bool waiting_ = false;   // shown, waiting for the keyboard
  bool menuOpen_ = false;
  bool keyboardTaken_ = false;  // the list has shown murla's window with the keyboard since the menu opened
  guint focusWait_ = 0;
};

}  // namespace murla::wayland
