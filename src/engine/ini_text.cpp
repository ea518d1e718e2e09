#include "engine/ini_text.h"

#include <cstdint>

namespace murla {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  std::size_t first = 0;
  while (first < s.size() && IsBlank(s[first])) ++first;
  std::size_t last = s.size();
  while (last > first && IsBlank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// Where the body of the text (after a byte order mark) starts.
std::size_t BodyStart(std::string_view text) { return text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0; }

enum class LineKind { kOther, kSection, kKey };

// One line of the text: [begin, end) is its content, [end, next) its line end
// (empty for a last line without one).
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
  LineKind kind = LineKind::kOther;
  std::string_view name;      // section or key name, blanks stripped
  std::size_t valueBegin = 0;  // key lines: just after the "="
};

// Splits the text into lines one at a time, each looked at once: linear in the
// length of the text, whatever the length of its lines.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text), pos_(BodyStart(text)) {}

  bool Next(Line& line) {
    if (pos_ >= text_.size()) return false;
    line = Line{};
    line.begin = pos_;
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    std::size_t end = pos_;
    while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
    line.end = end;
    line.next = end;
    if (end < text_.size()) {
      line.next = end + 1;
      if (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') line.next = end + 2;
    }
    pos_ = line.next;
    Classify(line);
    return true;
  }

 private:
  void Classify(Line& line) const {
    const std::string_view content = text_.substr(line.begin, line.end - line.begin);
    std::size_t first = 0;
    while (first < content.size() && IsBlank(content[first])) ++first;
    if (first == content.size() || content[first] == ';') return;
    if (content[first] == '[') {
      std::size_t close = content.find(']', first + 1);
      if (close == std::string_view::npos) close = content.size();
      line.kind = LineKind::kSection;
      line.name = TrimBlanks(content.substr(first + 1, close - first - 1));
      return;
    }
    const std::size_t eq = content.find('=', first);
    if (eq == std::string_view::npos) return;
    line.kind = LineKind::kKey;
    line.name = TrimBlanks(content.substr(first, eq - first));
    line.valueBegin = line.begin + eq + 1;
  }

  std::string_view text_;
  std::size_t pos_;
};

// What a search for a key finds in the text.
struct Search {
  bool sectionFound = false;
  Line section;        // the first section of the name
  bool lastKeyFound = false;
  Line lastKey;        // the last key line of that section
  bool keyFound = false;
  Line key;            // the first key line of the name in that section
};

Search Find(std::string_view text, std::string_view section, std::string_view key) {
  Search found;
  LineReader reader(text);
  Line line;
  bool inSection = false;
  while (reader.Next(line)) {
    if (line.kind == LineKind::kSection) {
      if (found.sectionFound) break;  // only the first section of the name counts
      inSection = SameName(line.name, section);
      if (inSection) {
        found.sectionFound = true;
        found.section = line;
      }
    } else if (line.kind == LineKind::kKey && inSection) {
      found.lastKeyFound = true;
      found.lastKey = line;
      if (SameName(line.name, key)) {
        found.keyFound = true;
        found.key = line;
        break;
      }
    }
  }
  return found;
}

}  // namespace

std::string IniReadString(std::string_view text, std::string_view section, std::string_view key) {
  const Search found = Find(text, section, key);
  if (!found.keyFound) return {};
  std::string_view value = TrimBlanks(text.substr(found.key.valueBegin, found.key.end - found.key.valueBegin));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, kIniValueMaxLength));
}

std::optional<std::int32_t> IniParseInteger(std::string_view value) {
  const std::size_t n = value.size();
  std::size_t i = 0;
  while (i < n && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < n && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && value[i] == '$') {
    hex = true;
    i += 1;
  } else if (i + 1 < n && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == n) return std::nullopt;  // no digits

  std::uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const char c = value[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    // Stops as soon as the number leaves the 32-bit range, so the magnitude
    // never overflows however many digits follow.
    if (magnitude > (hex ? 0xFFFFFFFFull : 0x80000000ull)) return std::nullopt;
  }

  if (hex) {
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  if (!negative && magnitude > 0x7FFFFFFFull) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
}

std::string IniWriteString(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value) {
  const Search found = Find(text, section, key);
  std::string result;
  result.reserve(text.size() + section.size() + key.size() + value.size() + 8);

  if (found.keyFound) {
    std::size_t valueBegin = found.key.valueBegin;
    while (valueBegin < found.key.end && IsBlank(text[valueBegin])) ++valueBegin;
    result.append(text.substr(0, valueBegin));
    result.append(value);
    result.append(text.substr(found.key.end));
    return result;
  }

  std::string keyLine;
  keyLine.append(key).append("=").append(value).append(kLineEnd);

  if (found.sectionFound) {
    const Line& after = found.lastKeyFound ? found.lastKey : found.section;
    result.append(text.substr(0, after.next));
    if (after.next == after.end) result.append(kLineEnd);  // the text's last line had no line end
    result.append(keyLine);
    result.append(text.substr(after.next));
    return result;
  }

  result.append(text);
  const std::size_t body = BodyStart(text);
  if (text.size() > body && text.back() != '\n' && text.back() != '\r') result.append(kLineEnd);
  result.append("[").append(section).append("]").append(kLineEnd);
  result.append(keyLine);
  return result;
}

}  // namespace murla
