// The text handling behind the settings file: how an INI text is read the way
// the system's profile functions read it, how a value becomes an integer, and
// how one key is written into the text while every other byte stays as it was.
// Pure functions over byte strings; no file system, no system headers.
//
// How an INI text is taken apart (reading and writing agree on all of it):
// - Lines end in CR LF, LF or a lone CR. A UTF-8 byte order mark at the very
//   start is skipped. Any other byte, NUL included, is text.
// - Blanks are spaces and tabs.
// - A line whose first non-blank character is "[" starts a section. Its name
//   is the text after "[" up to the first "]" (or the line end when there is
//   none), blanks stripped at both ends; whatever follows "]" is ignored.
// - A line whose first non-blank character is ";" is a comment.
// - Any other line holding a "=" is a key line: the key name is the text
//   before the first "=", blanks stripped at both ends; the value is the text
//   after it. Lines without "=" (blank lines included) are neither.
// - Section and key names match without regard to the case of ASCII letters;
//   other bytes must be equal.
// - Only the first section of a name counts, and within it only the first key
//   line of a name; key lines before the first section belong to no section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murla {

// The most characters a read gives back; longer values are cut to this.
inline constexpr std::size_t kIniValueMaxLength = 2047;

// The value of `key` in `section` as the profile read gives it: blanks
// stripped at both ends; then, when what is left is at least two characters
// long and starts and ends with the same quote (" or '), those two quotes
// dropped; then cut to kIniValueMaxLength characters. Empty when the
// section or the key is missing.
std::string IniReadString(std::string_view text, std::string_view section, std::string_view key);

// The integer that `value` spells, or nothing. Accepted: optional leading
// blanks, an optional "+" or "-", then either decimal digits or hexadecimal
// digits (either case) after "$", "0x" or "0X"; nothing may follow. A sign
// before a hexadecimal prefix is allowed ("-$10" is -16). A decimal number
// must lie in -2147483648..2147483647; a hexadecimal one may use all 32 bits
// ("$FFFFFFFF" is -1), the sign then negating the 32-bit pattern. Anything
// else, out-of-range numbers included, is not an integer.
std::optional<std::int32_t> IniParseInteger(std::string_view value);

// `text` with `key` of `section` set to `value`:
// - an existing key line keeps everything up to and including its "=" and
//   the blanks after it, and its line end; the rest of the line becomes
//   `value`;
// - a missing key goes into the section as a new line "key=value" right after
//   the section's last key line, or right after the section line when the
//   section has no key line yet, so comments and blank lines that end the
//   section stay after it;
// - a missing section goes at the very end as "[section]" and "key=value",
//   with no blank line added before it;
// - lines written anew end in CR LF; when the line they follow has no line
//   end (the last line of the text), CR LF is added to it first.
// Every other byte stays where it was. An empty text becomes
// "[section]\r\nkey=value\r\n".
std::string IniWriteString(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value);

}  // namespace murla
