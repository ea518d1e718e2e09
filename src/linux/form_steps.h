// The steps of the program's forms that are the same on X11 and on Wayland:
// Form1's creation and end, a tick, the About window and the context menu.
// The view is the session's Form1 (the X11 window, the Wayland figure).
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "engine/engine.h"
#include "linux/about_window.h"
#include "linux/application.h"
#include "linux/common_platform.h"
#include "linux/popup_menu.h"

namespace murla::desktop {

// Form1: the engine's object and its FormCreate, then the view that `make`
// makes, handed to the platform by `attach`, and its first picture. The view
// takes no input while an error box is open.
template <class View, class Make, class Attach>
void CreateForm1(Application& application, MascotEngine& engine, CommonPlatform& platform,
                 std::unique_ptr<View>& view, Make make, Attach attach) {
  application.Guard([&] { engine.Create(); });
  view = make();
  attach(view.get());
  application.Guard([&] { engine.WindowCreated(); });
  view->Present(engine.Picture());
  platform.TakePictureChanged();
  application.SetModalHandler([shown = view.get()](bool modal) { shown->SetTakesInput(!modal); });
}

// The last form created goes first: the menu, the About window, then Form1,
// hidden, its FormDestroy, and the view taken from the platform by `detach`.
template <class View, class Detach>
void DestroyForms(Application& application, MascotEngine& engine, std::unique_ptr<PopupMenu1>& menu,
                  std::unique_ptr<TForm2>& about, std::unique_ptr<View>& view, Detach detach) {
  menu.reset();
  about.reset();
  view->SetVisible(false);
  application.Guard([&] { engine.Destroy(); });
  detach();
  view.reset();
}

// One tick: the platform's fresh start, then the engine's Timer1Timer.
template <class TickPlatform>
void RunTick(Application& application, MascotEngine& engine, TickPlatform& platform) {
  platform.BeginTick();
  application.Guard([&] { engine.Tick(); });
}

// The About window, made when first asked for (it needs GTK).
void ShowAbout(Application& application, std::unique_ptr<TForm2>& about);

// The context menu, made at the first right-click; no tick runs while it is
// open, and the item chosen goes to the engine. `closed`, if any, hears when
// it has closed, before the item chosen is carried out.
void PopupContextMenu(Application& application, MascotEngine& engine, std::unique_ptr<PopupMenu1>& menu,
                      GdkWindow* anchor, GdkRectangle at, const GdkEvent* trigger,
                      std::function<void()> closed = nullptr);

}  // namespace murla::desktop
