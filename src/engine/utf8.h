// UTF-8, as the engine keeps all its text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace murla {

// Appends the UTF-8 form of the code point `code`. Surrogate numbers are
// written as three bytes like any other code below 0x10000, so that text
// read from a file with an unpaired one writes back unchanged.
void AppendUtf8(std::string& out, char32_t code);

// The code point of the shortest-form UTF-8 sequence that starts at
// `text[at]` (surrogate numbers allowed, as AppendUtf8 writes them) and its
// length in bytes; nothing, with a length of 1, when none starts there.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length);

}  // namespace murla
