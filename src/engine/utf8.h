// UTF-8, as the engine keeps all its text.
#pragma once

#include <string>

namespace murla {

// Appends the UTF-8 form of the code point `code`. Surrogate numbers are
// written as three bytes like any other code below 0x10000, so that text
// read from a file with an unpaired one writes back unchanged.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace murla
