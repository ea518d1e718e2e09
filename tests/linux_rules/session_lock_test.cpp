// One murla per session: the lock's place, and a second lock refused while
// the first is held.
#include "linux/session_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace murla::desktop {
namespace {

TEST(SessionLockPath, OnePerDisplayInTheRuntimeFolder) {
  struct Case {
    const char* runtime;
    const char* fallback;
    const char* wayland;
    const char* display;
    const char* path;
  } cases[] = {
      {"/run/user/1000", "/home/u/.cache", "wayland-0", ":0", "/run/user/1000/murla-wayland-wayland-0.lock"},
      {"/run/user/1000", "/home/u/.cache", "", ":1", "/run/user/1000/murla-x11-_1.lock"},
      {"/run/user/1000/", "", "", "localhost:10.0", "/run/user/1000/murla-x11-localhost_10_0.lock"},
      {"/run/user/1000", "", "/tmp/sock/w-1", "", "/run/user/1000/murla-wayland-_tmp_sock_w-1.lock"},
      {"", "/home/u/.cache", "", ":0", "/home/u/.cache/murla-x11-_0.lock"},
      {"relative", "/home/u/.cache", "", ":0", "/home/u/.cache/murla-x11-_0.lock"},
      {"", "", "", ":0", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SessionLockPathFor(c.runtime, c.fallback, c.wayland, c.display), c.path) << c.runtime << c.display;
}

TEST(SessionLock, ASecondMurlaOfTheSessionIsKeptOutUntilTheFirstEnds) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("murla-lock-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);

  auto first = std::make_unique<SessionLock>();
  EXPECT_FALSE(first->Taken());
  EXPECT_EQ(first->Problem(), "");
  {
    const SessionLock second;
    EXPECT_TRUE(second.Taken());
    EXPECT_EQ(second.Holder(), static_cast<long>(::getpid()));
  }
  // Another session of the same user is its own.
  ::setenv("WAYLAND_DISPLAY", "wayland-other", 1);
  EXPECT_FALSE(SessionLock().Taken());
  ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
  first.reset();
  EXPECT_FALSE(SessionLock().Taken());

  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace murla::desktop
