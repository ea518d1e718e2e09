#include "engine/ini_file.h"

#include <utility>

#include "engine/exceptions.h"
#include "engine/ini_encoding.h"
#include "engine/ini_text.h"

namespace murla {

std::string SettingsFilePath(std::string_view exePath) {
  const std::size_t last = exePath.find_last_of("\\:");
  std::string path(last == std::string_view::npos ? std::string_view() : exePath.substr(0, last + 1));
  path += "config.ini";
  return path;
}

TIniFile::TIniFile(Platform& platform, std::string path) : platform_(platform), path_(std::move(path)) {}

FileRead TIniFile::ReadText(IniFileText& file) {
  std::string bytes;
  const FileRead result = platform_.ReadFile(path_, bytes);
  file = result == FileRead::Ok ? DecodeIniFile(bytes) : IniFileText{};
  return result;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) {
  IniFileText file;
  if (ReadText(file) != FileRead::Ok) return fallback;
  const std::optional<std::int32_t> number = IniParseInteger(IniReadString(file.text, section, key));
  return number ? *number != 0 : fallback;
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) {
  IniFileText file;
  if (ReadText(file) != FileRead::Ok) return fallback;
  return IniParseInteger(IniReadString(file.text, section, key)).value_or(fallback);
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  IniFileText file;  // stays empty for a missing file, which is then created
  // A file that is there but cannot be read whole is left alone rather than
  // replaced by what little is known of it.
  if (ReadText(file) == FileRead::Failed) throw EIniFileException("Unable to write to " + path_);
  // Written back in the encoding it was read in.
  file.text = IniWriteString(file.text, section, key, value ? "1" : "0");
  if (!platform_.WriteFile(path_, EncodeIniFile(file))) throw EIniFileException("Unable to write to " + path_);
}

}  // namespace murla
