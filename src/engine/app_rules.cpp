#include "engine/app_rules.h"

#include <cstdint>

#include "engine/utf8.h"

namespace murla {

namespace {

// Decodes the UTF-8 character that starts at `text[i]`, advancing i. Bytes
// that do not form a character stand for themselves.
char32_t NextChar(std::string_view text, std::size_t& i) {
  std::size_t length = 1;
  const std::optional<char32_t> c = DecodeUtf8(text, i, length);
  const auto byte = static_cast<unsigned char>(text[i]);
  i += length;
  return c.value_or(byte);
}

// Lower case for Latin and Cyrillic letters, as the system's locale would
// give it for the names an executable may carry.
char32_t ToLower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0x0410 && c <= 0x042F) return c + 32;    // А..Я
  if (c >= 0x0400 && c <= 0x040F) return c + 80;    // Ѐ..Џ
  if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return c + 32;
  return c;
}

}  // namespace

std::string ApplicationTitle(std::string_view executablePath) {
  const std::size_t slash = executablePath.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string title;
  std::size_t i = 0;
  bool first = true;
  while (i < name.size()) {
    const char32_t c = NextChar(name, i);
    AppendUtf8(title, first ? c : ToLower(c));
    first = false;
  }
  return title;
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (message.empty()) return text;
  // The last character's code: step back over UTF-8 continuation bytes.
  std::size_t start = message.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(message[start]) & 0xC0) == 0x80) --start;
  std::size_t i = start;
  if (NextChar(message, i) > U'.') text += '.';
  return text;
}

}  // namespace murla
