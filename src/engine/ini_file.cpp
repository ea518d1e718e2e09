#include "engine/ini_file.h"

#include <utility>

#include "engine/exceptions.h"
#include "engine/ini_text.h"

namespace murla {

std::string SettingsFilePath(std::string_view exePath) {
  const std::size_t last = exePath.find_last_of("\\:");
  std::string path(last == std::string_view::npos ? std::string_view() : exePath.substr(0, last + 1));
  path += "config.ini";
  return path;
}

TIniFile::TIniFile(Platform& platform, std::string path) : platform_(platform), path_(std::move(path)) {}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) {
  std::string text;
  if (platform_.ReadFile(path_, text) != FileRead::Ok) return fallback;
  const std::optional<std::int32_t> number = IniParseInteger(IniReadString(text, section, key));
  return number ? *number != 0 : fallback;
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) {
  std::string text;
  if (platform_.ReadFile(path_, text) != FileRead::Ok) return fallback;
  return IniParseInteger(IniReadString(text, section, key)).value_or(fallback);
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  std::string text;  // stays empty for a missing file, which is then created
  // A file that is there but cannot be read whole is left alone rather than
  // replaced by what little is known of it.
  if (platform_.ReadFile(path_, text) == FileRead::Failed ||
      !platform_.WriteFile(path_, IniWriteString(text, section, key, value ? "1" : "0"))) {
    throw EIniFileException("Unable to write to " + path_);
  }
}

}  // namespace murla
