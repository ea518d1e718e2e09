/*
 * Computes a lock path per display and holds an exclusive flock on it for the SessionLock's
 * lifetime. The constructor takes the lock and writes the process id into the file, or finds it
 * busy and reads the holder's id back, or records why neither worked. Only in the first case does
 * the descriptor stay open until the destructor.
 */
#include "linux/session_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "linux/files.h"

namespace murla::desktop {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable becomes the empty string, which SessionLockPathFor treats as absent.
  return value != nullptr ? value : "";
}

// A display name as part of a file name: letters and digits kept, the rest
// (":", "/", ".") made "_".
std::string FileNamePart(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += plain ? c : '_';
  }
  return out;
}

}  // namespace

std::string SessionLockPathFor(const std::string& runtimeDir, const std::string& fallbackDir,
                               const std::string& waylandDisplay, const std::string& display) {
  // A relative runtime folder is ignored like an empty one; e.g. runtimeDir "tmp", fallback
  // "/home/u/.cache" and WAYLAND_DISPLAY "wayland-0" give
  // "/home/u/.cache/murla-wayland-wayland-0.lock".
  const std::string& dir = !runtimeDir.empty() && runtimeDir[0] == '/' ? runtimeDir : fallbackDir;
  if (dir.empty() || dir[0] != '/') return {};
  const std::string session = !waylandDisplay.empty() ? "wayland-" + FileNamePart(waylandDisplay)
                                                      : "x11-" + FileNamePart(display);
  return dir + (dir.back() == '/' ? "" : "/") + "murla-" + session + ".lock";
}

SessionLock::SessionLock() {
  const std::string home = HomeFolder();
  const std::string path = SessionLockPathFor(Env("XDG_RUNTIME_DIR"), home.empty() ? "" : home + "/.cache",
                                              Env("WAYLAND_DISPLAY"), Env("DISPLAY"));
  if (path.empty()) {
    problem_ = "no runtime folder (XDG_RUNTIME_DIR) or home for the session's lock";
    return;
  }
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
  // O_NOFOLLOW makes open fail when the lock path is a symbolic link.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    problem_ = "cannot open " + path + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      taken_ = true;
      char text[32] = {};
      // strtol stops at the newline the holder writes after its id; an empty or unreadable file
      // leaves Holder() at 0.
      if (::pread(fd_, text, sizeof text - 1, 0) > 0) holder_ = std::strtol(text, nullptr, 10);
    } else {
      problem_ = "cannot lock " + path + ": " + std::strerror(errno);
    }
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // The holder's number, for a second start's line; the lock holds without it.
  const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
  const bool written =
      ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
  static_cast<void>(written);
}

SessionLock::~SessionLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace murla::desktop
