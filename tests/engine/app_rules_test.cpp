// The application's title and the text of its error box.
#include "engine/app_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace murla {
namespace {

TEST(ApplicationTitle, FileNameCutAtFirstDotRestLowerCase) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\Program Files\\Murla\\MurlaWin.exe", "Murlawin"},
      {"C:\\my.games\\MURLA.v2.EXE", "Murla"},
      {"D:\\Мои программы\\МУРЛА.exe", "Мурла"},
      {"E:MurlaWin.exe", "Murlawin"},
      {"/home/user/.wine/drive_c/murlawin.exe", "murlawin"},
      {"C:\\x\\.hidden.exe", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
}

TEST(ErrorBoxText, FullStopOnlyAfterCharactersAboveIt) {
  const struct {
    const char* message;
    const char* text;
  } cases[] = {
      {"Ресурс \"MURLE_SOUND_3\" не найден!", "Ресурс \"MURLE_SOUND_3\" не найден!"},
      {"Unable to write to C:\\Murla\\config.ini", "Unable to write to C:\\Murla\\config.ini."},
      {"The png image could not be loaded from the resource ID.",
       "The png image could not be loaded from the resource ID."},
      {"dash-", "dash-"},
      {"slash/", "slash/."},
      {"кириллица", "кириллица."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.text) << c.message;
}

// A handler's failure reaches the error box with its message; what the work
// did before it stays done, and work that does not fail reports nothing.
TEST(RunGuarded, HandsWhatIsThrownToTheErrorBox) {
  std::vector<std::string> shown;
  const auto report = [&](const char* message) { shown.emplace_back(message); };
  int done = 0;
  RunGuarded([&] { ++done; }, report);
  RunGuarded(
      [&] {
        ++done;
        throw std::runtime_error("Unable to write to config.ini");
      },
      report);
  RunGuarded([] { throw 42; }, report);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(shown, (std::vector<std::string>{"Unable to write to config.ini", "Unknown error"}));
}

}  // namespace
}  // namespace murla
