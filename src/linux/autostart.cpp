/*
 * Finds, reads and writes the start-at-login desktop entry. The user's entry lives beside the
 * settings folder, and the system-wide one is looked up in XDG_CONFIG_DIRS. ReadAutostartEntryAt
 * reads the user file, or the system file when the user file is missing, parses its [Desktop
 * Entry] group, and compares the Exec program with the binary after resolving both through PATH
 * and links. WriteAutostartEntryAt writes a full entry to switch on. To switch off, it removes the
 * user file, or masks an existing system entry with a hidden user entry. QuoteExecProgram's
 * escaping is undone by UnescapeValue followed by FirstArgument, so a path written here reads back
 * unchanged.
 */
#include "linux/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "linux/files.h"

namespace murla::desktop {
namespace {

// Appended to a folder that has no trailing slash: both path builders strip it, and they turn the
// root folder into an empty prefix.
constexpr const char* kAutostartName = "/autostart/murla.desktop";

// The string escapes of a value: \s \n \t \r \\.
std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    // Any other escaped character stands for itself, so "\\" gives one backslash. Example: "a\sb"
    // becomes "a b".
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The first argument of an Exec value (string escapes already undone).
std::string FirstArgument(const std::string& exec) {
  // Only spaces separate arguments here, not tabs.
  std::size_t i = exec.find_first_not_of(' ');
  if (i == std::string::npos) return {};
  std::string arg;
  if (exec[i] == '"') {
    // Inside quotes a backslash takes the next character literally, so "x\"y" z gives x"y.
    for (++i; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      arg += exec[i];
    }
    // An unterminated quote gives an empty program, which the reader treats as no Exec.
    if (i == exec.size()) return {};  // no closing quote
  } else {
    const std::size_t end = exec.find(' ', i);
    arg = exec.substr(i, end == std::string::npos ? std::string::npos : end - i);
  }
  // A literal percent sign is written twice.
  std::string out;
  // Collapses "%%" to "%". A single % such as a field code stays, so "a%%b" gives "a%b".
  for (std::size_t k = 0; k < arg.size(); ++k) {
    out += arg[k];
    if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
  }
  return out;
}

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The file a program name leads to: the path itself, or for a bare name the
// first executable of that name on PATH; resolved through links. Empty when
// there is none.
std::string ResolveProgram(const std::string& program) {
  // A name with a slash, relative or not, is only resolved, not searched for.
  std::string path = program;
  if (program.find('/') == std::string::npos) {
    path.clear();
    const char* searchPath = std::getenv("PATH");
    std::string dirs = searchPath != nullptr ? searchPath : "";
    std::size_t at = 0;
    // The <= bound also visits the element after a trailing colon.
    while (at <= dirs.size() && path.empty()) {
      std::size_t end = dirs.find(':', at);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate = dirs.substr(at, end - at) + "/" + program;
      at = end + 1;
      // A relative PATH folder gives a candidate not starting with a slash, which is skipped.
      if (candidate[0] == '/' && ::access(candidate.c_str(), X_OK) == 0) path = candidate;
    }
    if (path.empty()) return {};
  }
  // realpath fails for a file that does not exist, which gives an empty result.
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat, so a dangling link still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string AutostartFilePathFor(const char* xdgConfigHome, const char* home) {
  // The settings file's folder rule, one level up from murla/config.ini.
  const std::string settings = SettingsFilePathFor(xdgConfigHome, home);
  if (settings.empty()) return {};
  // Strips the trailing "/murla/config.ini". Example: "/home/u/.config/murla/config.ini" gives
  // "/home/u/.config/autostart/murla.desktop".
  return settings.substr(0, settings.size() - std::string("/murla/config.ini").size()) + kAutostartName;
}

std::string AutostartFilePath() {
  return AutostartFilePathFor(std::getenv("XDG_CONFIG_HOME"), HomeFolder().c_str());
}

std::string SystemAutostartFilePathFor(const char* xdgConfigDirs) {
  const std::string dirs = xdgConfigDirs != nullptr && xdgConfigDirs[0] != '\0' ? xdgConfigDirs : "/etc/xdg";
  std::string first;
  std::size_t at = 0;
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(at, end - at);
    at = end + 1;
    // Example: for "/opt/x/:rel:/etc/xdg" with only the /etc/xdg file present, "rel" is skipped
    // and the /etc/xdg path is returned. If neither file exists, the /opt/x path is returned.
    if (dir.empty() || dir[0] != '/') continue;  // only absolute folders count
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::string path = (dir == "/" ? std::string() : dir) + kAutostartName;
    if (Exists(path)) return path;
    if (first.empty()) first = path;
  }
  // Reached with nothing found only when no element was absolute.
  return first.empty() ? std::string("/etc/xdg") + kAutostartName : first;
}

std::string SystemAutostartFilePath() { return SystemAutostartFilePathFor(std::getenv("XDG_CONFIG_DIRS")); }

// Example: /a$b%c becomes "/a\$b%%c" after quoting, and the value written is "/a\\$b%%c".
std::string QuoteExecProgram(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  // The value's own escapes come on top of the quoting.
  std::string value;
  // This second pass also doubles the backslashes added by the first.
  for (const char c : quoted) {
    if (c == '\\') value += "\\\\";
    else if (c == '\n') value += "\\n";
    else if (c == '\t') value += "\\t";
    else if (c == '\r') value += "\\r";
    else value += c;
  }
  return value;
}

AutostartEntryText ParseAutostartEntry(const std::string& text) {
  AutostartEntryText entry;
  bool inGroup = false;
  std::size_t at = 0;
  // The <= bound reads a last line with no newline. The empty piece after a final newline is
  // skipped.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Only keys of the [Desktop Entry] group count; any later group ends it.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inGroup || eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    // Once set, hidden stays true whatever later lines say.
    if (key == "Hidden" && value == "true") entry.hidden = true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") entry.hidden = true;
    // A later Exec line overwrites an earlier one.
    if (key == "Exec") entry.program = FirstArgument(UnescapeValue(value));
  }
  return entry;
}

std::string AutostartEntryFor(const std::string& binary) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Murla\n"
         "Name[ru]=Мурла\n"
         "Comment=The desktop mascot, started at login\n"
         "Comment[ru]=Талисман рабочего стола, запуск при входе в систему\n"
         "Exec=" + QuoteExecProgram(binary) + "\n"
         "Icon=murla\n"
         "Terminal=false\n"
         "StartupNotify=false\n";
}

std::string HiddenAutostartEntryFor(const std::string& binary) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Murla\n"
         "Exec=" + QuoteExecProgram(binary) + "\n"
         "Hidden=true\n";
}

AutostartEntry ReadAutostartEntryAt(const std::string& userPath, const std::string& systemPath,
                                    const std::string& binary) {
  std::string text;
  // The user's entry overrides a system-wide one of the same name.
  FileRead read = userPath.empty() ? FileRead::Missing : ReadWholeFile(userPath, text);
  // Only a missing user file falls back. A user file that exists but cannot be read gives Absent.
  if (read == FileRead::Missing) read = ReadWholeFile(systemPath, text);
  if (read != FileRead::Ok) return AutostartEntry::Absent;
  const AutostartEntryText entry = ParseAutostartEntry(text);
  if (entry.hidden || entry.program.empty()) return AutostartEntry::Absent;
  const std::string program = ResolveProgram(entry.program);
  const std::string self = ResolveProgram(binary);
  // An Exec that resolves to nothing counts as Other, never ThisProgram.
  return !program.empty() && program == self ? AutostartEntry::ThisProgram : AutostartEntry::Other;
}

bool WriteAutostartEntryAt(const std::string& userPath, const std::string& systemPath, const std::string& binary,
                           bool on) {
  if (userPath.empty()) return false;
  if (on) return WriteWholeFile(userPath, AutostartEntryFor(binary));
  // Deleting the user file would let the system entry start the program again, so a hidden entry
  // masks it instead.
  if (Exists(systemPath)) return WriteWholeFile(userPath, HiddenAutostartEntryFor(binary));
  // A file already gone, or a missing folder on its path, counts as switched off.
  return ::unlink(userPath.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

}  // namespace murla::desktop
