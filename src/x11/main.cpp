// murla: the desktop mascot on X11.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/command_line.h"
#include "x11/autostart.h"
#include "x11/files.h"
#include "x11/program.h"

namespace {

// The help names the folders by their variables and as they are here.
std::string HelpFor() {
  murla::HelpPlaces places;
  places.settings = "$XDG_CONFIG_HOME/murla/config.ini (here " + murla::x11::SettingsFilePath() + ")";
  places.autostart = "$XDG_CONFIG_HOME/autostart/murla.desktop (here " + murla::x11::AutostartFilePath() + ")";
  return murla::HelpText("murla", places);
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is skipped, so the parser sees only the arguments.
  const murla::CommandLineAction action = murla::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (action) {
    case murla::CommandLineAction::Run: break;
    case murla::CommandLineAction::Version: std::fputs(murla::VersionLine("murla").c_str(), stdout); return 0;
    case murla::CommandLineAction::Help: std::fputs(HelpFor().c_str(), stdout); return 0;
    // An unknown option prints the help to stderr and exits with the status ExitStatus gives for
    // it.
    case murla::CommandLineAction::Unknown:
      std::fputs(HelpFor().c_str(), stderr);
      return murla::ExitStatus(action);
  }

  murla::x11::XConnection x;
  // Nothing runs without the display connection. An unset DISPLAY is shown as empty quotes.
  if (!x.Ok()) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "murla: cannot open the X display \"%s\"\n", display != nullptr ? display : "");
    return 1;
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // This is only a warning: the program still runs through XWayland, but only over X11 windows. An
  // empty WAYLAND_DISPLAY counts as unset.
  if (wayland != nullptr && wayland[0] != '\0') {
    std::fprintf(stderr, "murla: running through XWayland under Wayland; it sits on X11 windows only\n");
  }
  // Program holds the connection by reference, so `x` must outlive it.
  murla::x11::Program program(x);
  return program.Run();
}
