// Fuzz target for the settings file's text handling: any bytes as a settings
// file must decode to text and encode back to themselves, read without
// crashing, and take a write that changes only its one key and keeps the
// file's encoding.
//
// The test suite runs it for a minute through run_fuzz.sh (fuzz.ini_text in
// CTest). An input that breaks it goes into corpus/ini as a regression case.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ini_encoding.h"
#include "engine/ini_text.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const murla::IniFileText file = murla::DecodeIniFile(bytes);
  Require(murla::EncodeIniFile(file) == bytes);
  const std::string_view text = file.text;
  constexpr std::string_view kSection = "GENERAL";
  constexpr std::string_view kKeys[] = {"AlphaBlending", "SoundsEnable"};

  for (std::string_view key : kKeys) {
    const std::string value = murla::IniReadString(text, kSection, key);
    Require(value.size() <= murla::kIniValueMaxLength);
    // A value that reads as an integer prints back to one that reads the same.
    if (const auto number = murla::IniParseInteger(value)) {
      Require(murla::IniParseInteger(std::to_string(*number)) == number);
    }
  }
  // The input as a value by itself: any bytes, any length.
  murla::IniParseInteger(text);

  for (int which = 0; which < 2; ++which) {
    const std::string_view key = kKeys[which];
    const std::string_view other = kKeys[1 - which];
    const std::string on = murla::IniWriteString(text, kSection, key, "1");
    Require(murla::IniReadString(on, kSection, key) == "1");
    Require(murla::IniReadString(on, kSection, other) == murla::IniReadString(text, kSection, other));
    // Writing again changes only the value; the same value changes nothing.
    Require(murla::IniWriteString(on, kSection, key, "1") == on);
    const std::string off = murla::IniWriteString(on, kSection, key, "0");
    Require(off.size() == on.size());
    Require(murla::IniReadString(off, kSection, key) == "0");
    Require(murla::IniWriteString(off, kSection, key, "1") == on);
    // A new line is at most "\r\n[GENERAL]\r\nkey=1\r\n"; nothing is ever lost
    // but the old value.
    Require(on.size() <= text.size() + kSection.size() + key.size() + 10);

    // Written back in the file's encoding, the file reads as the text written.
    murla::IniFileText written = file;
    written.text = on;
    const murla::IniFileText again = murla::DecodeIniFile(murla::EncodeIniFile(written));
    Require(again.encoding == file.encoding);
    Require(again.text == on);
    Require(again.trailing == file.trailing);
  }
  return 0;
}
