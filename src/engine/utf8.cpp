/*
 * Encodes one code point as UTF-8, and decodes one sequence starting at a given offset. Decoding
 * rejects overlong forms, stray or missing continuation bytes, truncated sequences and values
 * above 0x10FFFF.
 */
#include "engine/utf8.h"

namespace murla {

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Example: U+1F600 gives lead 0xF0, then 0x9F, 0x98, 0x80.
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  // The caller must pass `at` below text.size().
  const auto lead = static_cast<unsigned char>(text[at]);
  // Every failure leaves length at 1, so a caller can skip one byte and go on.
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t count = 0;
  char32_t code = 0;
  char32_t least = 0;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so they are rejected here.
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1;
    code = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return std::nullopt;
  }
  // The lead needs `count` more bytes after it.
  if (text.size() - at <= count) return std::nullopt;
  for (std::size_t i = 1; i <= count; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // Example: E0 80 80 decodes to 0, which is below `least` (0x800), so it is rejected as overlong.
  if (code < least || code > 0x10FFFF) return std::nullopt;
  length = count + 1;
  return code;
}

}  // namespace murla
