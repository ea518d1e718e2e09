// The settings file's place, and reading and replacing whole files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "x11/files.h"

namespace murla::x11 {
namespace {

namespace fs = std::filesystem;

// The cases show a trailing slash on the configuration folder being dropped. An unset, empty or
// relative folder falls back to the home folder plus .config, and a trailing slash on home is
// dropped too. "/" yields "/murla/config.ini", and home can be unset when the folder is absolute.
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
  };
  // Streaming a null const char* into the failure message would be undefined, so the ternaries
  // print "(unset)" in its place.
  for (const auto& c : cases)
    EXPECT_EQ(SettingsFilePathFor(c.xdg, c.home), c.path) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array, not
    // a string literal.
    char pattern[] = "/tmp/murla-files-XXXXXX";
    // An ASSERT failing in SetUp stops the test before it runs, so no test touches an empty dir_.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The owner gets full rights on the folder before remove_all descends into it. The error_code
    // overloads keep TearDown from throwing when either step fails.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads every byte in binary mode, so the \r\n pairs come back exactly; a file that cannot be
    // opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t Entries(const fs::path& folder) {
    // Counts what is in a folder, so a write that left a temporary sibling beside the target would
    // show up as two entries.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(FilesTest, WriteMakesTheFoldersAndTheFile) {
  const fs::path file = dir_ / "a" / "b" / "config.ini";
  // Neither a nor b exists yet, so the write must create both folders first.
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
  // The mode is changed after the first write, so the second write must carry 0640 over to the
  // replacing file.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(WriteWholeFile(file.string(), "new, longer content"));
  EXPECT_EQ(Read(file), "new, longer content");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type
  // bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir_), 1u);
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
  // An empty path and a path ending in a slash name no file, so both must be refused like the
  // folder and the file-as-folder cases.
  for (const std::string& path : cases) EXPECT_FALSE(WriteWholeFile(path, "x")) << path;
  // The failed write beneath "plain" must not have replaced or truncated it.
  EXPECT_EQ(Read(dir_ / "plain"), "x");
}

TEST_F(FilesTest, ReadTellsMissingFromFailed) {
  std::ofstream(dir_ / "plain") << "x";
  fs::create_directory(dir_ / "folder.ini");
  const fs::path big = dir_ / "big.ini";
  { std::ofstream(big) << ""; }
  // One byte over kMaxReadSize is enough to be refused, and resize_file grows the file without
  // writing its bytes.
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
    // The "untouched" value shows that no result other than Ok changes the caller's string.
    std::string content = "untouched";
    EXPECT_EQ(ReadWholeFile(c.path.string(), content), c.result) << c.path;
    EXPECT_EQ(content, "untouched") << c.path;
  }
}

}  // namespace
}  // namespace murla::x11
