#include "engine/label_wrap.h"

namespace murla {
namespace {

// The end of the UTF-8 character that starts at `pos`.
std::size_t NextChar(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

// The end of the longest run of whole characters from `pos` up to `end`
// whose width is at most `width`; `pos` itself when not even one fits.
std::size_t FitEnd(std::string_view text, std::size_t pos, std::size_t end, std::int32_t width,
                   const MeasureText& measure) {
  std::size_t fit = pos;
  while (fit < end) {
    const std::size_t next = NextChar(text, fit);
    if (measure(text.substr(pos, next - pos)) > width) break;
    fit = next;
  }
  return fit;
}

}  // namespace

std::vector<std::string> WrapLabelText(std::string_view text, std::int32_t width, const MeasureText& measure) {
  std::vector<std::string> lines;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  bool wrapped = false;  // the line starts where the previous one was broken
  while (pos < n) {
    if (wrapped) {
      while (pos < n && text[pos] == ' ') ++pos;
      if (pos == n) break;
    }
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = n;
    const std::size_t fit = FitEnd(text, pos, end, width, measure);
    std::size_t cut;
    if (fit >= end) {
      cut = end;
      wrapped = false;
    } else if (text[fit] == ' ') {
      cut = fit;
      wrapped = true;
    } else {
      const std::size_t blank = fit > pos ? text.rfind(' ', fit) : std::string_view::npos;
      cut = blank != std::string_view::npos && blank >= pos ? blank : (fit > pos ? fit : NextChar(text, pos));
      wrapped = true;
    }
    std::size_t last = cut;
    while (last > pos && text[last - 1] == ' ') --last;
    lines.emplace_back(text.substr(pos, last - pos));
    pos = cut;
    if (!wrapped && pos < n) {  // a line end in the text
      if (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ++pos;
      ++pos;
    }
  }
  return lines;
}

}  // namespace murla
