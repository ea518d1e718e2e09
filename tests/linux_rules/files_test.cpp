// The settings file's place, and reading and replacing whole files.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "linux/files.h"

namespace murla::desktop {
namespace {

namespace fs = std::filesystem;

TEST(SettingsPath, FollowsTheBaseDirectorySpecification) {
  const struct {
    const char* xdg;
    const char* home;
    std::string path;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/murla/config.ini"},
      {"/cfg/", "/home/u", "/cfg/murla/config.ini"},
      {nullptr, "/home/u", "/home/u/.config/murla/config.ini"},
      {"", "/home/u", "/home/u/.config/murla/config.ini"},
      {"relative/dir", "/home/u", "/home/u/.config/murla/config.ini"},  // not absolute: ignored
      {nullptr, "/home/u/", "/home/u/.config/murla/config.ini"},
      {"/", "/home/u", "/murla/config.ini"},
      {"/Папка", nullptr, "/Папка/murla/config.ini"},
      // No home to put it in: no path, never one under the root folder.
      {nullptr, nullptr, ""},
      {"", "", ""},
      {"relative/dir", nullptr, ""},
      {nullptr, "relative/home", ""},
      {nullptr, "/", ""},
      {nullptr, "//", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettingsFilePathFor(c.xdg, c.home), c.path) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

// Sets or unsets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(SettingsPath, WithoutHomeTheHomeComesFromThePasswordDatabase) {
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  std::string home = user->pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  ScopedVariable noXdg("XDG_CONFIG_HOME", nullptr);
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    ScopedVariable noHome("HOME", value);
    EXPECT_EQ(SettingsFilePath(), home == "/" ? std::string() : home + "/.config/murla/config.ini")
        << "HOME " << (value ? "empty" : "unset");
  }
  ScopedVariable someHome("HOME", "/home/someone");
  EXPECT_EQ(SettingsFilePath(), "/home/someone/.config/murla/config.ini") << "HOME set: it counts";
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/murla-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t Entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(FilesTest, WriteMakesTheFoldersAndTheFile) {
  const fs::path file = dir_ / "a" / "b" / "config.ini";
  ASSERT_TRUE(WriteWholeFile(file.string(), "[GENERAL]\r\nAlphaBlending=1\r\n"));
  EXPECT_EQ(Read(file), "[GENERAL]\r\nAlphaBlending=1\r\n");
  EXPECT_EQ(Entries(file.parent_path()), 1u) << "no temporary file is left";
  std::string content;
  EXPECT_EQ(ReadWholeFile(file.string(), content), FileRead::Ok);
  EXPECT_EQ(content, "[GENERAL]\r\nAlphaBlending=1\r\n");
}

TEST_F(FilesTest, ReplacingKeepsThePermissions) {
  const fs::path file = dir_ / "config.ini";
  ASSERT_TRUE(WriteWholeFile(file.string(), "old"));
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(WriteWholeFile(file.string(), "new, longer content"));
  EXPECT_EQ(Read(file), "new, longer content");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir_), 1u);
}

TEST_F(FilesTest, ALinkStaysALinkAndItsFileTakesTheContent) {
  // Settings kept in a repository of dotfiles, linked into the settings
  // folder: relative and absolute links, a chain of two, and a link to a
  // file that does not exist yet.
  fs::create_directories(dir_ / "dotfiles" / "murla");
  fs::create_directories(dir_ / "config" / "murla");
  const fs::path target = dir_ / "dotfiles" / "murla" / "config.ini";
  const fs::path link = dir_ / "config" / "murla" / "config.ini";
  const struct {
    const char* name;
    std::vector<std::pair<fs::path, fs::path>> links;  // link -> what it holds, made in order
    bool targetExists;
  } cases[] = {
      {"relative", {{link, "../../dotfiles/murla/config.ini"}}, true},
      {"absolute", {{link, target}}, true},
      {"a chain", {{dir_ / "config" / "middle.ini", target}, {link, "../middle.ini"}}, true},
      {"to a file not there yet", {{link, target}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(target, ignored);
    fs::remove(link, ignored);
    fs::remove(dir_ / "config" / "middle.ini", ignored);
    if (c.targetExists) {
      std::ofstream(target) << "old";
      ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    }
    for (const auto& [at, to] : c.links) fs::create_symlink(to, at);
    ASSERT_TRUE(WriteWholeFile(link.string(), "new content"));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link is still a link";
    EXPECT_EQ(fs::read_symlink(link), c.links.back().second) << "and leads where it did";
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Read(target), "new content");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.targetExists ? 0640u : 0600u);
    EXPECT_EQ(Entries(dir_ / "dotfiles" / "murla"), 1u) << "no temporary file is left beside the file";
    EXPECT_EQ(Entries(dir_ / "config" / "murla"), 1u) << "nothing is left beside the link";
  }
}

TEST_F(FilesTest, ALinkThatLoopsIsNotReplaced) {
  const fs::path a = dir_ / "a.ini", b = dir_ / "b.ini";
  fs::create_symlink(b, a);
  fs::create_symlink(a, b);
  EXPECT_FALSE(WriteWholeFile(a.string(), "x"));
  EXPECT_TRUE(fs::is_symlink(a));
  EXPECT_TRUE(fs::is_symlink(b));
  EXPECT_EQ(Entries(dir_), 2u);
}

TEST_F(FilesTest, ReplacingKeepsTheOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const fs::path file = dir_ / "config.ini";
  std::ofstream(file) << "old";
  ASSERT_EQ(chown(file.c_str(), 4242, 4343), 0);
  ASSERT_EQ(chmod(file.c_str(), 0664), 0);
  ASSERT_TRUE(WriteWholeFile(file.string(), "new"));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(Read(file), "new");
}

TEST_F(FilesTest, RefusesAReadOnlyFileAndLeavesItAsItWas) {
  const fs::path file = dir_ / "config.ini";
  ASSERT_TRUE(WriteWholeFile(file.string(), "kept"));
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_FALSE(WriteWholeFile(file.string(), "lost"));
  EXPECT_EQ(Read(file), "kept");
  EXPECT_EQ(Entries(dir_), 1u);
}

TEST_F(FilesTest, FailuresToWrite) {
  fs::create_directory(dir_ / "folder.ini");
  std::ofstream(dir_ / "plain") << "x";
  const std::string cases[] = {
      (dir_ / "folder.ini").string(),       // a folder
      (dir_ / "plain" / "config.ini").string(),  // a file where a folder must be
      "",
      (dir_ / "ends-in-slash/").string(),
  };
  for (const std::string& path : cases) EXPECT_FALSE(WriteWholeFile(path, "x")) << path;
  EXPECT_EQ(Read(dir_ / "plain"), "x");
}

TEST_F(FilesTest, ReadTellsMissingFromFailed) {
  std::ofstream(dir_ / "plain") << "x";
  fs::create_directory(dir_ / "folder.ini");
  const fs::path big = dir_ / "big.ini";
  { std::ofstream(big) << ""; }
  fs::resize_file(big, kMaxReadSize + 1);
  const struct {
    fs::path path;
    FileRead result;
  } cases[] = {
      {dir_ / "none.ini", FileRead::Missing},
      {dir_ / "none" / "config.ini", FileRead::Missing},
      {dir_ / "plain" / "config.ini", FileRead::Missing},  // a file on the folder path
      {dir_ / "folder.ini", FileRead::Failed},
      {big, FileRead::Failed},
  };
  for (const auto& c : cases) {
    std::string content = "untouched";
    EXPECT_EQ(ReadWholeFile(c.path.string(), content), c.result) << c.path;
    EXPECT_EQ(content, "untouched") << c.path;
  }
}

// The program's file after a package upgrade replaced it under the running
// program: the link names the old file " (deleted)", and the program's place
// is where the new one stands.
TEST(RunningExecutable, AnUpgradedFileKeepsItsInstalledPath) {
  struct Case {
    const char* link;
    bool linkExists;  // a file really named so
    const char* path;
  } cases[] = {
      {"/usr/bin/murla", true, "/usr/bin/murla"},
      {"/usr/bin/murla (deleted)", false, "/usr/bin/murla"},
      {"/home/u/Мои программы/murla (deleted)", false, "/home/u/Мои программы/murla"},
      {"/tmp/odd/murla (deleted)", true, "/tmp/odd/murla (deleted)"},
      {" (deleted)", false, " (deleted)"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    static bool linkExists;
    linkExists = c.linkExists;
    EXPECT_EQ(ExecutableFromLink(c.link, [](const std::string&) { return linkExists; }), c.path) << c.link;
  }
}

}  // namespace
}  // namespace murla::desktop
