/*
 * Maps the program's arguments to a single action and builds what the print-and-exit actions
 * write: the version line, the help text and the exit status. A known option counts only when it
 * is the sole argument; no arguments means Run.
 */
#include "engine/command_line.h"

namespace murla {

const char* Version() { return MURLA_VERSION; }

CommandLineAction ParseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return CommandLineAction::Run;
  // Two or more arguments fall through to Unknown, so "--help --version" is rejected rather than
  // half-honoured.
  if (args.size() == 1) {
    if (args[0] == "--version" || args[0] == "-V") return CommandLineAction::Version;
    if (args[0] == "--help" || args[0] == "-h") return CommandLineAction::Help;
  }
  return CommandLineAction::Unknown;
}

// Run also maps to 0 here; only Unknown gives 2.
int ExitStatus(CommandLineAction action) { return action == CommandLineAction::Unknown ? 2 : 0; }

std::string VersionLine(const std::string& program) { return program + " " + Version() + "\n"; }

std::string HelpText(const std::string& program, const HelpPlaces& places) {
  // The settings and autostart places are inserted as given, each on its own indented line.
  return "Usage: " + program + " [--help | --version]\n"
         "\n"
         "Murla, a desktop mascot: a small figure that sits on the window beneath it.\n"
         "Right-click the figure for its menu; Ctrl+Shift+F12 closes it from anywhere.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "Settings file (fading, sounds, scale):\n"
         "  " + places.settings + "\n"
         "Start at login (the menu's \"Автозапуск\" item):\n"
         "  " + places.autostart + "\n";
}

}  // namespace murla
