// How a label breaks its text into lines at its width: the word wrap of the
// About window's labels, the same on every system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace murla {

// The width in pixels of a piece of text in the label's font.
using MeasureText = std::function<std::int32_t(std::string_view utf8)>;

// Breaks UTF-8 text into the lines it shows at `width` pixels: as many words
// on a line as fit, a word wider than the line broken between characters;
// the blanks where a line breaks belong to neither line, so a run of blanks
// can push the next part onto a new line. CR, LF and CR LF end a line.
std::vector<std::string> WrapLabelText(std::string_view text, std::int32_t width, const MeasureText& measure);

}  // namespace murla
