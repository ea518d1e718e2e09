// The settings object: an INI file read and written the way the system's
// profile functions do it, through the platform's file operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ini_encoding.h"
#include "engine/platform.h"

namespace murla {

// The settings file: "config.ini" in the folder of the executable's full
// name, that is up to and including its last backslash or colon ("/" ends no
// folder); just "config.ini" for a name with neither.
std::string SettingsFilePath(std::string_view executablePath);

// Every read loads the file afresh and every write replaces it whole, by the
// text rules of engine/ini_text.h, in the file's own encoding
// (engine/ini_encoding.h: UTF-16 with its byte order mark, or bytes as they
// are). A file that cannot be read counts as missing: reads give the
// fallback, a write creates it.
class TIniFile {
 public:
  // Records the path; touches no file.
  TIniFile(Platform& platform, std::string path);

  const std::string& FileName() const { return path_; }

  // The key's value by the reading rule: blanks stripped, decimal with an
  // optional sign or hexadecimal after "$" or "0x"; non-zero is true, zero
  // false, anything else (or a missing file, section or key) `fallback`.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback);

  // The key's value as an integer by the same reading rule; `fallback` when
  // it is missing or not an integer.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback);

  // Writes "1" or "0", updating the key in place or creating the file,
  // section or key. Raises EIniFileException when the file cannot be written.
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  // The file's text, decoded; an empty text of bytes unless the read is Ok.
  FileRead ReadText(IniFileText& file);

  Platform& platform_;
  std::string path_;
};

}  // namespace murla
