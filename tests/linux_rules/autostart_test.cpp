// The start-at-login entry: its place, the quoting of its Exec, and reading
// and writing it beside a system-wide entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "linux/autostart.h"

namespace murla::desktop {
namespace {

namespace fs = std::filesystem;

TEST(AutostartPath, IsInTheAutostartFolderOfTheConfigurationHome) {
  EXPECT_EQ(AutostartFilePathFor("/cfg", "/home/u"), "/cfg/autostart/murla.desktop");
  EXPECT_EQ(AutostartFilePathFor(nullptr, "/home/u"), "/home/u/.config/autostart/murla.desktop");
  EXPECT_EQ(AutostartFilePathFor("/", "/home/u"), "/autostart/murla.desktop");
  EXPECT_EQ(AutostartFilePathFor(nullptr, nullptr), "");
}

TEST(AutostartPath, ASystemWideEntryIsLookedForInTheConfigurationFolders) {
  const fs::path root = fs::temp_directory_path() / ("murla-xdg-dirs-" + std::to_string(::getpid()));
  fs::create_directories(root / "b" / "autostart");
  std::ofstream((root / "b" / "autostart" / "murla.desktop").string()) << "[Desktop Entry]\n";
  const std::string a = (root / "a").string(), b = (root / "b").string();
  EXPECT_EQ(SystemAutostartFilePathFor(nullptr), "/etc/xdg/autostart/murla.desktop");
  EXPECT_EQ(SystemAutostartFilePathFor(""), "/etc/xdg/autostart/murla.desktop");
  EXPECT_EQ(SystemAutostartFilePathFor((a + ":" + b).c_str()), b + "/autostart/murla.desktop") << "the one that exists";
  EXPECT_EQ(SystemAutostartFilePathFor((a + ":rel").c_str()), a + "/autostart/murla.desktop") << "none exists";
  fs::remove_all(root);
}

TEST(AutostartExec, QuotesThePathAndReadsItBack) {
  const struct {
    std::string path;
    std::string exec;
  } cases[] = {
      {"/usr/bin/murla", R"("/usr/bin/murla")"},
      {"/home/u/Мои программы/murla", R"("/home/u/Мои программы/murla")"},
      {"/opt/a\"b/$x`y`/murla", R"("/opt/a\\"b/\\$x\\`y\\`/murla")"},
      {"/opt/back\\slash/murla", R"("/opt/back\\\\slash/murla")"},
      {"/opt/100%/murla", R"("/opt/100%%/murla")"},
      {"/opt/tab\there/murla", R"("/opt/tab\there/murla")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteExecProgram(c.path), c.exec) << c.path;
    const AutostartEntryText entry = ParseAutostartEntry(AutostartEntryFor(c.path));
    EXPECT_EQ(entry.program, c.path);
    EXPECT_FALSE(entry.hidden);
  }
}

TEST(AutostartExec, ReadsHiddenEntriesAndOnlyTheDesktopEntryGroup) {
  const struct {
    const char* text;
    bool hidden;
    const char* program;
  } cases[] = {
      {"[Desktop Entry]\nExec=murla --x\nHidden=true\n", true, "murla"},
      {"[Desktop Entry]\r\nExec=/bin/murla\r\nX-GNOME-Autostart-enabled=false\r\n", true, "/bin/murla"},
      {"[Desktop Entry]\nHidden=false\nExec=\"/a b/murla\" %U\n", false, "/a b/murla"},
      {"[Other]\nExec=/bin/other\n[Desktop Entry]\nExec=/bin/murla\n", false, "/bin/murla"},
      {"[Desktop Entry]\nExec=\"/unclosed\n", false, ""},
  };
  for (const auto& c : cases) {
    const AutostartEntryText entry = ParseAutostartEntry(c.text);
    EXPECT_EQ(entry.hidden, c.hidden) << c.text;
    EXPECT_EQ(entry.program, c.program) << c.text;
  }
  EXPECT_TRUE(ParseAutostartEntry(HiddenAutostartEntryFor("/bin/murla")).hidden);
}

class AutostartFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("murla-autostart-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    binary = (root / "bin" / "murla").string();
    std::ofstream(binary) << "#!/bin/sh\n";
    fs::permissions(binary, fs::perms::owner_all);
    user = (root / "config" / "autostart" / "murla.desktop").string();
    system = (root / "etc" / "murla.desktop").string();
  }
  void TearDown() override { fs::remove_all(root); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root;
  std::string binary, user, system;
};

TEST_F(AutostartFiles, OnWritesTheEntryAndOffRemovesIt) {
  EXPECT_EQ(ReadAutostartEntryAt(user, system, binary), AutostartEntry::Absent);
  ASSERT_TRUE(WriteAutostartEntryAt(user, system, binary, true));
  EXPECT_EQ(ReadAutostartEntryAt(user, system, binary), AutostartEntry::ThisProgram);
  // The binary moved: the entry names another program until written again.
  const std::string moved = (root / "murla").string();
  fs::rename(binary, moved);
  EXPECT_EQ(ReadAutostartEntryAt(user, system, moved), AutostartEntry::Other);
  ASSERT_TRUE(WriteAutostartEntryAt(user, system, moved, true));
  EXPECT_EQ(ReadAutostartEntryAt(user, system, moved), AutostartEntry::ThisProgram);
  ASSERT_TRUE(WriteAutostartEntryAt(user, system, moved, false));
  EXPECT_FALSE(fs::exists(user));
  EXPECT_EQ(ReadAutostartEntryAt(user, system, moved), AutostartEntry::Absent);
  EXPECT_TRUE(WriteAutostartEntryAt(user, system, moved, false)) << "nothing to remove is no failure";
}

TEST_F(AutostartFiles, ASystemWideEntryIsSwitchedOffByAHiddenUserEntry) {
  fs::create_directories(fs::path(system).parent_path());
  std::ofstream(system) << AutostartEntryFor(binary);
  EXPECT_EQ(ReadAutostartEntryAt(user, system, binary), AutostartEntry::ThisProgram);
  ASSERT_TRUE(WriteAutostartEntryAt(user, system, binary, false));
  EXPECT_TRUE(ParseAutostartEntry(Read(user)).hidden);
  EXPECT_EQ(ReadAutostartEntryAt(user, system, binary), AutostartEntry::Absent);
  ASSERT_TRUE(WriteAutostartEntryAt(user, system, binary, true));
  EXPECT_EQ(ReadAutostartEntryAt(user, system, binary), AutostartEntry::ThisProgram);
}

TEST_F(AutostartFiles, AnEntryThatCannotBeWrittenOrRemovedFails) {
  // A folder in the entry's place: neither replaced nor removed.
  fs::create_directories(user);
  EXPECT_FALSE(WriteAutostartEntryAt(user, system, binary, true));
  EXPECT_FALSE(WriteAutostartEntryAt(user, system, binary, false));
  EXPECT_TRUE(fs::is_directory(user));
  EXPECT_EQ(ReadAutostartEntryAt(user, system, binary), AutostartEntry::Absent);
}

TEST_F(AutostartFiles, TheEntryIsValidForDesktopFileValidate) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "desktop-file-validate not installed (Debian: desktop-file-utils)";
  const std::string odd = (root / "Мои программы" / "a \"b\" $c").string();
  for (const std::string& text : {AutostartEntryFor(odd), HiddenAutostartEntryFor(odd)}) {
    ASSERT_TRUE(fs::create_directories(root / "check") || fs::exists(root / "check"));
    const std::string file = (root / "check" / "murla.desktop").string();
    std::ofstream(file) << text;
    EXPECT_EQ(std::system(("desktop-file-validate '" + file + "'").c_str()), 0) << text;
  }
}

}  // namespace
}  // namespace murla::desktop
