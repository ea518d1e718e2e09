// The programs' options: what each asks for, its exit status, the texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/command_line.h"

namespace murla {
namespace {

// The only accepted forms are no argument or exactly one known option. Two options together, an
// unknown option or an empty string all give Unknown with status 2.
TEST(CommandLine, EachOptionAndItsExitStatus) {
  using A = CommandLineAction;
  const struct {
    std::vector<std::string> args;
    A action;
    int status;
  } cases[] = {
      {{}, A::Run, 0},
      {{"--version"}, A::Version, 0},
      {{"-V"}, A::Version, 0},
      {{"--help"}, A::Help, 0},
      {{"-h"}, A::Help, 0},
      {{"--verbose"}, A::Unknown, 2},
      {{"--version", "--help"}, A::Unknown, 2},
      {{""}, A::Unknown, 2},
  };
  for (const auto& c : cases) {
    const A action = ParseCommandLine(c.args);
    EXPECT_EQ(action, c.action) << c.args.size();
    // Run has no exit status to check, so ExitStatus is asked only for the other actions.
    if (action != A::Run) EXPECT_EQ(ExitStatus(action), c.status);
  }
}

TEST(CommandLine, VersionLineAndHelp) {
  // The version line ends in a newline.
  EXPECT_EQ(VersionLine("murla"), "murla 1.0.0\n");
  // The help must name the program after "Usage:" and mention both long options and the key chord.
  // Each path given must stand on its own line, indented by two spaces.
  const std::string help = HelpText("murla", {"/home/u/.config/murla/config.ini", "/home/u/.config/autostart/x"});
  for (const char* part : {"Usage: murla", "--help", "--version", "Ctrl+Shift+F12",
                           "\n  /home/u/.config/murla/config.ini\n", "\n  /home/u/.config/autostart/x\n"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace murla
