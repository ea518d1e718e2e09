// The programs' command line: the options they take, the version line and
// the help text. No option changes the mascot; each one prints and ends.
#pragma once

#include <string>
#include <vector>

namespace murla {

// The version of both programs, as the project sets it ("1.0.0").
const char* Version();

enum class CommandLineAction {
  Run,      // no arguments: the mascot starts
  Version,  // --version or -V: the version line, exit status 0
  Help,     // --help or -h: the help text, exit status 0
  Unknown,  // anything else: the help text on the error stream, exit status 2
};

// What the arguments (without the program's own name) ask for.
CommandLineAction ParseCommandLine(const std::vector<std::string>& args);

// The exit status of an action that ends the program.
int ExitStatus(CommandLineAction action);

// "murla 1.0.0": `program` and the version, with a line end.
std::string VersionLine(const std::string& program);

// Where this system keeps what the program writes, for the help text.
struct HelpPlaces {
  std::string settings;   // the settings file
  std::string autostart;  // the entry that starts the program at login
};

// The help: usage, options, the key chord, and where the settings file and
// the autostart entry live.
std::string HelpText(const std::string& program, const HelpPlaces& places);

}  // namespace murla
