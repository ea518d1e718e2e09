/*
 * Opens the About window on demand and pops up the context menu, holding ticks while the menu is
 * open.
 */
#include "linux/form_steps.h"

namespace murla::desktop {

void ShowAbout(Application& application, std::unique_ptr<TForm2>& about) {
  // When EnsureGtk fails nothing is shown, and the next call tries again.
  if (!about && application.EnsureGtk()) about = std::make_unique<TForm2>();
  if (about) about->Show();
}

void PopupContextMenu(Application& application, MascotEngine& engine, std::unique_ptr<PopupMenu1>& menu,
                      GdkWindow* anchor, GdkRectangle at, const GdkEvent* trigger, std::function<void()> closed) {
  if (!menu) menu = std::make_unique<PopupMenu1>(engine.Menu());
  // Released only by the close callback, so a menu that never reports closing keeps ticks held.
  application.HoldTicks(true);
  menu->Popup(
      anchor, at, trigger, engine.Menu(),
      [&application, closed = std::move(closed)] {
        application.HoldTicks(false);
        if (closed) closed();
      },
      [&application, &engine](MenuCommand command) {
        // The command runs under Guard, as the engine's other calls do.
        application.Guard([&] { engine.MenuCommandChosen(command); });
      });
}

}  // namespace murla::desktop
