/*
 * Finds the settings file's path and reads and writes whole files. ReadWholeFile takes at most
 * kMaxReadSize bytes from a regular file and tells a missing file apart from a failed read.
 * WriteWholeFile makes any missing folders with mode 0700, then writes a temporary file in the
 * same folder and renames it over the target, keeping an existing file's permission bits.
 */
#include "x11/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace murla::x11 {
namespace {

// Short writes and EINTR are retried until every byte is out; any other error returns false.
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
  // The parent is made first, recursively, and a slash at index 0 stops at the root. EEXIST counts
  // as success, for a folder that appeared between the stat and the mkdir.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string SettingsFilePathFor(const char* xdgConfigHome, const char* home) {
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored. With it unset and HOME "/home/u/", the result is
  // "/home/u/.config/murla/config.ini"; with HOME unset too, it is "/.config/murla/config.ini".
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    base = xdgConfigHome;
  } else {
    base = home != nullptr ? home : "";
    while (!base.empty() && base.back() == '/') base.pop_back();
    base += "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // Clearing "/" keeps the result from starting with "//murla".
  if (base == "/") base.clear();
  return base + "/murla/config.ini";
}

std::string SettingsFilePath() { return SettingsFilePathFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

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
  // On failure `content` is left untouched.
  if (!ok || data.size() > kMaxReadSize) return FileRead::Failed;
  content = std::move(data);
  return FileRead::Ok;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  if (path.empty() || path.back() == '/') return false;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (!MakeFolders(folder)) return false;

  mode_t mode = 0600;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    // A file its owner made read-only is not replaced behind their back.
    if (::access(path.c_str(), W_OK) != 0 || (st.st_mode & S_IWUSR) == 0) return false;
    // The replacement gets the old file's permission bits.
    mode = st.st_mode & 07777;
  }

  std::string temp = path + ".XXXXXX";
  // The unique temporary name lies in the target's folder, so the rename swaps the files in one
  // step: readers see the old or the new content, never part of one.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The data is synced before the rename, and a failing close also fails the write.
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  // On any failure the temporary file is removed and the original stays as it was.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace murla::x11
