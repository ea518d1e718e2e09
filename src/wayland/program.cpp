/*
 * Starts murla on a Wayland desktop and runs its program object there. RunOnWayland makes the
 * session's window source and starts it, enabling the GNOME Shell extension if that is what
 * stopped it. It then brings GTK up on X11 under GNOME Shell, or on Wayland with the layer shell
 * elsewhere, and runs a Program whose figure is a ShellFigure on GNOME and a LayerFigure
 * otherwise. Program routes the source's change and chord callbacks, stop signals and monitor
 * changes into the application's tick loop. The source is stopped only after the Program is gone.
 */
#include "wayland/program.h"

#include <glib-unix.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <csignal>
#include <cstdio>

#include "engine/scripted_draws.h"
#include "linux/files.h"
#include "linux/form_steps.h"
#include "wayland/gnome_first_start.h"
#include "wayland/gnome_source.h"
#include "wayland/layer_figure.h"
#include "wayland/shell_figure.h"
#include "wayland/source_factory.h"

namespace murla::wayland {

bool RunOnWayland(desktop::Session session, const std::string& line, std::string& whyNot, int& exitCode) {
  const bool shell = session == desktop::Session::WaylandGnome;
  std::unique_ptr<WindowSource> source = MakeWindowSource(session);
  // MakeWindowSource gives null for a session this build has no source for.
  if (source == nullptr) {
    whyNot = "this build has no such window source";
    return false;
  }
  // GNOME Shell draws the figure itself and has no layer shell for GTK's
  // menu to open from: there GTK (the menu, the About window, the dialog
  // below) runs on the X display (XWayland), as on the X11 side.
  // GDK_BACKEND, set for the Wayland desktop, would keep it off X11.
  if (shell) g_unsetenv("GDK_BACKEND");
  g_set_prgname("murla");
  // Only a GNOME source whose Shell extension is missing gets a second try; any other failure
  // returns with the source's own reason in whyNot.
  if (!source->Start(whyNot)) {
    auto* gnome = dynamic_cast<GnomeSource*>(source.get());
    if (gnome == nullptr || !gnome->ExtensionMissing()) return false;
    // Enabled now if the Shell has it; else at the next login, said once.
    if (!EnableExtensionNow() || !source->Start(whyNot)) {
      gdk_set_allowed_backends("x11");
      if (gtk_init_check(nullptr, nullptr)) AskOnceForTheExtension(AskedFilePath(desktop::SettingsFilePath()));
      return false;
    }
  }
  if (shell) {
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
      whyNot = "GTK cannot open the X display (XWayland) for the menu";
      source->Stop();
      return false;
    }
  } else {
    // GTK on the Wayland display only: the figure must be a layer surface.
    gdk_set_allowed_backends("wayland");
    if (!gtk_init_check(nullptr, nullptr)) {
      whyNot = "GTK cannot open the Wayland display";
      source->Stop();
      return false;
    }
    if (!gtk_layer_is_supported()) {
      whyNot = "the compositor offers no wlr-layer-shell";
      source->Stop();
      // The X11 side's menu, About window and error box need GTK on the X
      // display.
      GdkDisplay* wayland = gdk_display_get_default();
      gdk_set_allowed_backends("x11");
      if (GdkDisplay* x11 = gdk_display_open(nullptr)) {
        gdk_display_manager_set_default_display(gdk_display_manager_get(), x11);
        gdk_display_close(wayland);
      }
      return false;
    }
  }
  std::fprintf(stderr, "murla: %s\n", line.c_str());
  {
    // The layer surface is the default figure; on GNOME this maker is replaced by one whose figure
    // the Shell draws.
    Program::FigureMaker makeFigure = [](TPoint place, std::int32_t scale, std::int32_t factor) {
      return std::unique_ptr<Figure>(std::make_unique<LayerFigure>(place, scale, factor));
    };
    auto* gnome = dynamic_cast<GnomeSource*>(source.get());
    ShellFigure* shellFigure = nullptr;
    if (gnome != nullptr) {
      // The maker records the ShellFigure it makes so that the source's context-menu and pointer
      // callbacks, which capture this local by reference, can reach it; before a figure exists
      // they do nothing.
      makeFigure = [gnome, &shellFigure](TPoint place, std::int32_t scale, std::int32_t factor) {
        auto figure = std::make_unique<ShellFigure>(gnome->Bus(), gnome->Shell(), place, scale, factor);
        shellFigure = figure.get();
        return std::unique_ptr<Figure>(std::move(figure));
      };
      gnome->SetContextMenuHandler([&shellFigure](int x, int y) {
        if (shellFigure != nullptr) shellFigure->OnContextMenu(x, y);
      });
      gnome->SetPointerHandler([&shellFigure](bool on, int x, int y) {
        if (shellFigure != nullptr) shellFigure->OnPointer(on, x, y);
      });
    }
    Program program(*source, std::move(makeFigure));
    exitCode = program.Run();
    // The callbacks are cleared while shellFigure is still in scope and before the source stops,
    // so no later callback reaches the local.
    if (gnome != nullptr) {
      gnome->SetContextMenuHandler(nullptr);
      gnome->SetPointerHandler(nullptr);
    }
  }
  // Stopped only after the Program's destructor has detached its handlers from the source.
  source->Stop();
  return true;
}

// Members are built in declaration order, and the engine takes the platform and the draws, so both
// must be declared before it.
Program::Program(WindowSource& source, FigureMaker makeFigure)
    : source_(source),
      platform_(source, *this),
      draws_(ProgramDraws()),
      application_(-1, [](bool) { return false; }),
      engine_(platform_, *draws_),
      makeFigure_(std::move(makeFigure)) {
  application_.EnsureGtk();
  // A source change only asks for a tick; a close chord is latched on the platform first, so the
  // next tick sees it.
  source_.SetHandlers([this] { application_.TickSoon(); },
                      [this] {
                        platform_.LatchChord();
                        application_.TickSoon();
                      });
  // Ended by a signal, the program still undoes what its source set up on
  // the desktop.
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) signalSources_[i] = g_unix_signal_add(signals[i], &Program::OnStopSignal, this);
  g_signal_connect(gdk_screen_get_default(), "monitors-changed", G_CALLBACK(&Program::OnMonitorsChanged), this);
}

Program::~Program() {
  g_signal_handlers_disconnect_by_data(gdk_screen_get_default(), this);
  for (guint id : signalSources_)
    if (id != 0) g_source_remove(id);
  source_.SetHandlers(nullptr, nullptr);
}

gboolean Program::OnStopSignal(gpointer param) {
  static_cast<Program*>(param)->application_.Terminate();
  // Continuing keeps the signal source ids valid for the destructor's g_source_remove.
  return G_SOURCE_CONTINUE;
}

void Program::OnMonitorsChanged(GdkScreen*, gpointer param) { static_cast<Program*>(param)->DisplaysChanged(); }

void Program::DisplaysChanged() {
  // Displays are read first so that the figure and the engine see the new factor; the engine's
  // reaction runs under the application's guard.
  platform_.ReadDisplays();
  if (figure_) figure_->OutputsChanged(platform_.Factor());
  application_.Guard([this] { engine_.DisplayChanged(); });
  application_.TickSoon();
}

int Program::Run() {
  // CreateForm1 fills figure_ through the maker at the engine's current place and scale and hands
  // the figure to the platform; the handler calls below rely on figure_ being set.
  desktop::CreateForm1(
      application_, engine_, platform_, figure_,
      [this] { return makeFigure_(engine_.Place(), engine_.Scale(), platform_.Factor()); },
      [this](Figure* figure) { platform_.SetFigure(figure); });
  figure_->SetContextMenuHandler(
      [this](GdkWindow* anchor, GdkRectangle at, const GdkEvent* trigger) { OpenMenu(anchor, at, trigger); });
  figure_->SetPointerHandler([this] { application_.TickSoon(); });

  // The figure is made hidden, so it shows only once the engine wants it seen.
  figure_->SetVisible(engine_.Visible());
  // The loop ticks, presents after each tick, and waits until the engine's next tick is due.
  application_.Run([this] { Tick(); }, [this] { return AfterTick(); },
                   [this] { return engine_.TickDueInMs(platform_.GetTickCount()); });
  Shutdown();
  return 0;
}

void Program::Tick() { desktop::RunTick(application_, engine_, platform_); }

bool Program::AfterTick() {
  // Presents only when the platform marked the picture changed, so a tick that changed nothing
  // sends nothing.
  if (platform_.TakePictureChanged()) figure_->Present(engine_.Picture());
  return false;
}

void Program::ShowAbout() { desktop::ShowAbout(application_, about_); }

void Program::OpenMenu(GdkWindow* anchor, GdkRectangle at, const GdkEvent* trigger) {
  // No menu while a modal window is up.
  if (application_.Modal()) return;
  desktop::PopupContextMenu(application_, engine_, menu_, anchor, at, trigger);
}

void Program::Shutdown() {
  // Tears down the forms and clears the platform's figure pointer as the figure goes.
  desktop::DestroyForms(application_, engine_, menu_, about_, figure_, [this] { platform_.SetFigure(nullptr); });
}

}  // namespace murla::wayland
