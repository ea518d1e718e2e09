#include "linux/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace murla::desktop {
namespace {

bool WriteAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Makes the folder and the missing ones above it (private to the user, as
// settings folders are).
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file a path leads to through its chain of symbolic links (the path
// itself when it is no link, or does not exist); empty when the chain is
// too long or a link cannot be read.
std::string FollowLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(n));
    if (target[0] != '/') {
      // Relative to the folder that holds the link.
      const std::size_t slash = at.find_last_of('/');
      target = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
    }
    at = target;
  }
  return {};
}

}  // namespace

std::string SettingsFilePathFor(const char* xdgConfigHome, const char* home) {
  std::string base;
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    base = xdgConfigHome;
  } else {
    base = home != nullptr ? home : "";
    while (!base.empty() && base.back() == '/') base.pop_back();
    // No home, a relative one or the root folder: no place for settings.
    if (base.empty() || base[0] != '/') return {};
    base += "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();
  return base + "/murla/config.ini";
}

std::string ExecutableFromLink(const std::string& link, bool (*exists)(const std::string& path)) {
  static constexpr std::string_view kDeleted = " (deleted)";
  if (link.size() > kDeleted.size() && link.ends_with(kDeleted) && !exists(link)) {
    return link.substr(0, link.size() - kDeleted.size());
  }
  return link;
}

std::string RunningExecutable() {
  std::string link(4096, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", link.data(), link.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < link.size()) {
      link.resize(static_cast<std::size_t>(n));
      break;
    }
    if (link.size() >= (1u << 16)) return {};
    link.resize(link.size() * 2);
  }
  return ExecutableFromLink(link, [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  });
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

std::string SettingsFilePath() {
  std::string path = SettingsFilePathFor(std::getenv("XDG_CONFIG_HOME"), HomeFolder().c_str());
  if (path.empty()) {
    std::fprintf(stderr,
                 "murla: no home folder (HOME and XDG_CONFIG_HOME are unset and the password database gives none); "
                 "the settings are neither read nor saved\n");
  }
  return path;
}

FileRead ReadWholeFile(const std::string& path, std::string& content) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileRead::Failed;
  }
  std::string data;
  std::vector<char> chunk(1 << 16);
  bool ok = true;
  // One byte past the cap tells a file that is too large.
  while (data.size() <= kMaxReadSize) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (got == 0) break;
    data.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!ok || data.size() > kMaxReadSize) return FileRead::Failed;
  content = std::move(data);
  return FileRead::Ok;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  if (path.empty() || path.back() == '/') return false;
  // Settings kept elsewhere (a dotfiles repository) and linked here: the
  // link stays, the file it leads to takes the new content.
  const std::string file = FollowLinks(path);
  if (file.empty() || file.back() == '/') return false;
  const std::size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
  if (!MakeFolders(folder)) return false;

  mode_t mode = 0600;
  bool existed = false;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    // A file its owner made read-only is not replaced behind their back.
    if (::access(file.c_str(), W_OK) != 0 || (st.st_mode & S_IWUSR) == 0) return false;
    mode = st.st_mode & 07777;
    existed = true;
  }

  std::string temp = file + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The owner and group stay where the process may keep them (as root, or
  // a group of its own); otherwise the file becomes the writer's, as any
  // saved file does.
  if (existed && ::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Neither: the file is the writer's.
  }
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace murla::desktop
