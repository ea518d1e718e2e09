/*
 * Converts between settings-file bytes and UTF-8 text. Decoding strips a UTF-16 byte order mark
 * and reads two-byte units in the mark's order. It joins each high-low surrogate pair into one
 * code point and passes every other unit to AppendUtf8 as it is. Encoding writes the mark in the
 * same order, splits code points above U+FFFF back into pairs and writes the rest as single units.
 */
#include "engine/ini_encoding.h"

#include <cstddef>
#include <cstdint>

#include "engine/utf8.h"

namespace murla {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::uint32_t UnitAt(std::string_view bytes, std::size_t at, bool bigEndian) {
  const auto first = static_cast<unsigned char>(bytes[at]);
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  // Bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian.
  return bigEndian ? (first << 8) | second : (second << 8) | first;
}

void AppendUnit(std::string& out, std::uint32_t unit, bool bigEndian) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  if (bigEndian) {
    out += high;
    out += low;
  } else {
    out += low;
    out += high;
  }
}

}  // namespace

IniFileText DecodeIniFile(std::string_view bytes) {
  IniFileText file;
  const bool little = bytes.starts_with("\xFF\xFE");
  const bool big = bytes.starts_with("\xFE\xFF");
  if (!little && !big) {
    file.text.assign(bytes);
    return file;
  }
  file.encoding = little ? IniEncoding::kUtf16LittleEndian : IniEncoding::kUtf16BigEndian;
  // The size rounded down to even: with 7 bytes, end is 6 and byte 6 goes to trailing.
  const std::size_t end = bytes.size() - bytes.size() % 2;
  file.trailing.assign(bytes.substr(end));
  file.text.reserve(end);
  // Starts at 2 to skip the byte order mark.
  for (std::size_t at = 2; at < end; at += 2) {
    const std::uint32_t unit = UnitAt(bytes, at, big);
    // The partner unit must lie wholly before end; a high surrogate in the last unit is appended
    // alone.
    if (IsHighSurrogate(unit) && at + 2 < end) {
      const std::uint32_t next = UnitAt(bytes, at + 2, big);
      if (IsLowSurrogate(next)) {
        // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        AppendUtf8(file.text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        at += 2;
        continue;
      }
    }
    AppendUtf8(file.text, unit);
  }
  return file;
}

std::string EncodeIniFile(const IniFileText& file) {
  if (file.encoding == IniEncoding::kBytes) return file.text + file.trailing;
  const bool big = file.encoding == IniEncoding::kUtf16BigEndian;
  std::string out;
  out.reserve(2 + file.text.size() * 2 + file.trailing.size());
  // 0xFEFF in the chosen order writes FF FE or FE FF, the marks DecodeIniFile recognises.
  AppendUnit(out, 0xFEFF, big);
  for (std::size_t at = 0; at < file.text.size();) {
    std::size_t length = 1;
    // `at` advances by the length DecodeUtf8 reports, and invalid input becomes U+FFFD.
    const std::uint32_t code = DecodeUtf8(file.text, at, length).value_or(kReplacement);
    at += length;
    if (code >= 0x10000) {
      // 0x1F600 splits into D83D and DE00, the reverse of the decoding step.
      AppendUnit(out, 0xD800 + ((code - 0x10000) >> 10), big);
      AppendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF), big);
    } else {
      AppendUnit(out, code, big);
    }
  }
  out += file.trailing;
  return out;
}

}  // namespace murla
