// murla's program object on a Wayland desktop: the window source, the
// platform, the engine, the figure's layer surface, the menu and the About
// window, and the loop that runs them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "linux/about_window.h"
#include "linux/application.h"
#include "linux/popup_menu.h"
#include "linux/session_choice.h"
#include "wayland/figure.h"
#include "wayland/wayland_platform.h"
#include "wayland/window_source.h"

namespace murla::wayland {

// Starts murla on the Wayland desktop with the window source of `session`.
// False when it cannot start there (no Wayland display for GTK, no layer
// shell, the source does not start), after calling `fallingBack` once with
// the reason, before any window (GNOME's dialog of the first start) shows.
// Otherwise true with the exit code: it printed `line` on stderr and ran
// until the figure was closed, or it said on stderr why it must not run
// at all (another murla has the GNOME Shell extension).
bool RunOnWayland(desktop::Session session, const std::string& line,
                  const std::function<void(const std::string& why)>& fallingBack, int& exitCode);

class Program final : private PlatformHost {
 public:
  // Makes the figure, hidden, at the engine's place and scale (screen
  // pixels) for the desktop's factor.
  using FigureMaker = std::function<std::unique_ptr<Figure>(TPoint place, std::int32_t scale, std::int32_t factor)>;

  // Over a started source, with the figure that `makeFigure` makes.
  Program(WindowSource& source, FigureMaker makeFigure);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Creates the mascot, shows it and runs until it is closed; the exit code.
  int Run();

 private:
  // PlatformHost
  void Quit() override { application_.Terminate(); }
  void ShowAbout() override;

  void Tick();
  bool AfterTick();
  void DisplaysChanged();
  void OpenMenu(GdkWindow* anchor, GdkRectangle at, const GdkEvent* trigger);
  void Shutdown();
  static void OnMonitorsChanged(GdkScreen* screen, gpointer self);
  static gboolean OnStopSignal(gpointer self);

  WindowSource& source_;
  WaylandPlatform platform_;
  std::unique_ptr<DrawSource> draws_;
  desktop::Application application_;
  MascotEngine engine_;
  FigureMaker makeFigure_;
  std::unique_ptr<Figure> figure_;               // Form1's surface, once made
  std::unique_ptr<desktop::TForm2> about_;       // made when first asked for
  std::unique_ptr<desktop::PopupMenu1> menu_;    // made at the first right-click
  guint signalSources_[3] = {0, 0, 0};
};

}  // namespace murla::wayland
