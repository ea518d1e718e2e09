// murla: the desktop mascot on Linux, on X11 or natively on a Wayland
// desktop that tells of its windows (sway, KWin).
#include <gdk/gdk.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/command_line.h"
#include "linux/autostart.h"
#include "linux/files.h"
#include "linux/session_choice.h"
#include "linux/session_lock.h"
#include "wayland/program.h"
#include "x11/program.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether a program owns `name` on the session bus. Without a session bus
// to reach, none is started for the question.
bool NameAnswers(const char* name) {
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (Env("DBUS_SESSION_BUS_ADDRESS").empty() &&
      (runtime.empty() || !g_file_test((runtime + "/bus").c_str(), G_FILE_TEST_EXISTS)))
    return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned != FALSE;
}

// The help names the folders by their variables and as they are here.
std::string HelpFor() {
  murla::HelpPlaces places;
  places.settings = "$XDG_CONFIG_HOME/murla/config.ini (here " + murla::desktop::SettingsFilePath() + ")";
  places.autostart =
      "$XDG_CONFIG_HOME/autostart/murla.desktop (here " + murla::desktop::AutostartFilePath() + ")";
  return murla::HelpText("murla", places);
}

void Say(const std::string& line) {
  if (!line.empty()) std::fprintf(stderr, "murla: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const murla::CommandLineAction action = murla::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (action) {
    case murla::CommandLineAction::Run: break;
    case murla::CommandLineAction::Version: std::fputs(murla::VersionLine("murla").c_str(), stdout); return 0;
    case murla::CommandLineAction::Help: std::fputs(HelpFor().c_str(), stdout); return 0;
    case murla::CommandLineAction::Unknown:
      std::fputs(HelpFor().c_str(), stderr);
      return murla::ExitStatus(action);
  }

  // One murla per session: a second start leaves the first alone, before it
  // touches the desktop (a KWin script, a sway binding, the GNOME extension).
  const murla::desktop::SessionLock lock;
  if (lock.Taken()) {
    Say(lock.Holder() > 0 ? "murla runs already in this session (process " + std::to_string(lock.Holder()) +
                                "); this one exits"
                          : std::string("murla runs already in this session; this one exits"));
    return 1;
  }
  if (!lock.Problem().empty()) Say(lock.Problem() + "; a second murla would not be kept out");

  using murla::desktop::Session;
  murla::desktop::SessionFacts facts;
  facts.xdgSessionType = Env("XDG_SESSION_TYPE");
  facts.waylandDisplay = Env("WAYLAND_DISPLAY");
  facts.display = Env("DISPLAY");
  facts.swaysock = Env("SWAYSOCK");
  facts.kwinAnswers = [] { return NameAnswers("org.kde.KWin"); };
  facts.gnomeAnswers = [] { return NameAnswers("org.gnome.Shell"); };
  const murla::desktop::SessionChoice choice = murla::desktop::ChooseSession(facts);
  if (choice.session != Session::X11) {
    std::string why;
    int code = 0;
    if (murla::wayland::RunOnWayland(choice.session, choice.line, why, code)) return code;
    Say(murla::desktop::FallbackLine(choice.session, why, facts.display));
    if (facts.display.empty()) return 1;
  } else {
    Say(choice.line);
  }

  // GTK on the X display too, for the menu, About window and error box that
  // open from the X11 window.
  gdk_set_allowed_backends("x11");
  murla::x11::XConnection x;
  if (!x.Ok()) {
    std::fprintf(stderr, "murla: cannot open the X display \"%s\"\n", facts.display.c_str());
    return 1;
  }
  murla::x11::Program program(x);
  return program.Run();
}
