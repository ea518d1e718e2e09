// murla's program object: the X connection, the platform, the engine, the
// mascot window, the menu and the About window, and the loop that runs them.
#pragma once

#include "engine/engine.h"  // before Xlib: see x11_platform.h
#include "x11/x11_platform.h"

#include <X11/Xlib.h>

#include <memory>

#include "linux/about_window.h"
#include "linux/application.h"
#include "x11/mascot_window.h"
#include "linux/popup_menu.h"
#include "x11/x_connection.h"

namespace murla::x11 {

class Program final : private PlatformHost {
 public:
  // Over an open connection.
  explicit Program(XConnection& x);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Creates the mascot, shows it and runs until it is closed; the exit code.
  int Run();

 private:
  // PlatformHost
  void Quit() override { application_.Terminate(); }
  void ShowAbout() override;
  bool OwnsWindow(WindowHandle window) const override { return about_ && about_->Owns(window); }

  // Every event goes to the platform's window records first, then to the
  // window. `read` reads the connection; otherwise only the events already
  // queued (during the replies of a tick) are handled. Whether any of them
  // may change what a tick reads (a tick should follow at once).
  bool Pump(bool read);
  void Tick();
  // Paints what the tick changed, then handles what arrived meanwhile;
  // whether any of that asks for a tick at once.
  bool AfterTick();
  // How long the loop may sleep with no event: until the engine's next tick
  // is due; at most a second while the pointer may be on the figure with
  // fading on (it can leave unreported during another client's grab: the
  // one change a tick reads that can come with no event); without raw key
  // events, a short poll of the keys.
  std::uint32_t IdleWaitMs();
  void OpenMenu(int rootX, int rootY);
  void Shutdown();

  XConnection& x_;
  X11Platform platform_;
  std::unique_ptr<DrawSource> draws_;
  desktop::Application application_;
  MascotEngine engine_;
  std::unique_ptr<MascotWindow> window_;  // Form1's window, once made
  std::unique_ptr<desktop::TForm2> about_;         // made when first asked for (it needs GTK)
  std::unique_ptr<desktop::PopupMenu1> menu_;      // made at the first right-click
};

}  // namespace murla::x11
