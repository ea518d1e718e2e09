/*
 * Reads a sway configuration as sway would, to find which default-mode bindings hold
 * Ctrl+Shift+F12, and works out which main file a running sway loaded. Reader walks the lines,
 * joining backslash continuations and brace blocks. It splits each line into words the way sway
 * does, replaces $variables, and hands binding commands to Bind. Bind keeps one entry per key
 * identity, so a later bind replaces an earlier one and an unbind removes it. Includes recurse
 * through Read, with realpath stopping any file from being read twice. MainConfigPath repeats
 * sway's option parsing and search order, and MainConfigPathOf feeds it the process's command
 * line, environment and working folder from /proc.
 */
#include "wayland/sway_config.h"

#include <getopt.h>
#include <glib.h>
#include <unistd.h>
#include <wordexp.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace murla::wayland::sway {
namespace {

// The text handling below follows sway's own (common/stringop.c and
// sway/config.c), so that a line means here what it means to sway.
constexpr const char* kWhitespace = " \f\n\r\t\v";

// Trims the characters of kWhitespace at both ends; a text of only whitespace, such as "  \t",
// gives the empty string.
std::string Strip(std::string_view s) {
  std::size_t start = s.find_first_not_of(kWhitespace);
  if (start == std::string_view::npos) return {};
  std::size_t end = s.size();
  while (end > start && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return std::string(s.substr(start, end - start));
}

// Words, with quotes ("…", '…') and criteria ([…]) kept whole and kept in
// the word; a backslash escapes the next character.
std::vector<std::string> SplitArgs(std::string_view s) {
  std::vector<std::string> argv;
  std::size_t i = 0;
  while (i < s.size()) {
    // Skips the whitespace between words; whitespace at the end leaves the loop without adding an
    // empty word.
    i = s.find_first_not_of(kWhitespace, i);
    if (i == std::string_view::npos) break;
    std::size_t start = i;
    // The state is kept per word: an unclosed quote or bracket runs to the end of the text, which
    // then forms one word.
    bool inString = false, inChar = false, inBrackets = false, escaped = false;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"' && !inChar && !escaped) {
        inString = !inString;
      } else if (c == '\'' && !inString && !escaped) {
        inChar = !inChar;
      } else if (c == '[' && !inString && !inChar && !inBrackets && !escaped) {
        inBrackets = true;
      } else if (c == ']' && !inString && !inChar && inBrackets && !escaped) {
        inBrackets = false;
      } else if (c == '\\') {
        escaped = !escaped;
        continue;
      } else if (!inString && !inChar && !inBrackets && !escaped && std::strchr(kWhitespace, c) != nullptr) {
        break;
      }
      // Any character but a backslash clears the escape, so an escape covers one character only.
      escaped = false;
    }
    // The word keeps its quotes, brackets and backslashes: bindsym "a b" gives two words, the
    // second with its quotes.
    argv.emplace_back(s.substr(start, i - start));
  }
  return argv;
}

// Joins argv[from, to) with single spaces; a `to` past the end is clipped, and a `from` at or past
// the size gives the empty string.
std::string JoinArgs(const std::vector<std::string>& argv, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  std::string out;
  for (std::size_t i = from; i < std::min(to, argv.size()); ++i) {
    if (i > from) out += ' ';
    out += argv[i];
  }
  return out;
}

// Removes the quote characters that are not escaped.
void StripQuotes(std::string& s) {
  std::string out;
  bool inString = false, inChar = false, escaped = false;
  for (char c : s) {
    // A quote character inside the other kind of quote stays: 'say "hi"' becomes say "hi".
    // Backslashes are kept here for Unescape to handle.
    if (c == '\'' && !inString && !escaped) {
      inChar = !inChar;
      continue;
    }
    if (c == '"' && !inChar && !escaped) {
      inString = !inString;
      continue;
    }
    // A backslash escapes only the next character, so after a doubled one the following quote
    // counts again.
    escaped = c == '\\' ? !escaped : false;
    out += c;
  }
  s = std::move(out);
}

// C's escapes, as sway reads them: \0 ends the text; an unknown escape
// stays as written.
void Unescape(std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash that is the last character is kept as written.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char next = s[++i];
    switch (next) {
      // \0 cuts the text there and drops everything after it, so a\0b becomes a.
      case '0': s = out; return;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case '?': out += '?'; break;
      case 'x': {
        unsigned char c = 0;
        // Reads at most two decimal digits, each weighted as a base-16 digit: \x41 gives 4·16+1 =
        // 65, 'A'. A \x with no digit adds nothing.
        if (i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
          c = static_cast<unsigned char>(s[++i] - '0');
          if (i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))
            c = static_cast<unsigned char>(c * 0x10 + (s[++i] - '0'));
        }
        if (c != 0) out += static_cast<char>(c);  // sway drops the NUL
        break;
      }
      default:
        // An unknown escape such as \q keeps both of its characters.
        out += '\\';
        out += next;
    }
  }
  s = std::move(out);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  // Compares the first prefix.size() bytes ignoring ASCII case; a text shorter than the prefix
  // never matches.
  return s.size() >= prefix.size() && g_ascii_strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Equal lengths plus a case-insensitive prefix match give whole-string equality ignoring case.
bool EqualNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// Modifiers, by sway's names for them.
std::uint32_t ModifierMask(std::string_view name) {
  // Each name maps to one bit, and synonyms share it (Ctrl and Control, Alt and Mod1, Super and
  // Mod4). An unknown name gives 0, which Bind then reads as a key.
  static const std::pair<const char*, std::uint32_t> kModifiers[] = {
      {"Shift", 1u << 0}, {"Lock", 1u << 1}, {"Control", 1u << 2}, {"Ctrl", 1u << 2},
      {"Mod1", 1u << 3},  {"Alt", 1u << 3},  {"Mod2", 1u << 4},    {"Mod3", 1u << 5},
      {"Mod4", 1u << 6},  {"Super", 1u << 6}, {"Mod5", 1u << 7}};
  for (const auto& [n, mask] : kModifiers)
    if (EqualNoCase(name, n)) return mask;
  return 0;
}
// The chord's modifiers: Shift's bit plus Ctrl's, which is 0x5.
constexpr std::uint32_t kChordModifiers = (1u << 0) | (1u << 2);
// F12's keycode, as bindcode and xkb number it (the evdev code 88 plus 8).
constexpr std::uint32_t kF12Code = 96;

// What sway tells bindings apart by (bind.c's binding_key_compare): a new
// binding with the same replaces the old, unbind removes it.
struct Identity {
  // kTranslated marks a bindsym with --to-code, so it never equals a plain bindsym of the same
  // keys.
  enum Kind { kSym, kCode, kTranslated } kind = kSym;
  // Bits 1, 2 and 4, as Bind sets them.
  std::uint32_t flags = 0;  // release, locked, inhibited
  // "*" stands for no --input-device, so it compares equal only with other bindings that have
  // none.
  std::string input = "*";
  // -1 when no group is named; Group1 to Group4 give 0 to 3, and Mode_switch gives 1.
  int group = -1;
  std::uint32_t modifiers = 0;
  std::vector<std::uint32_t> keys;  // sorted
  bool operator==(const Identity&) const = default;
};

struct Binding {
  Identity identity;
  ChordBinding where;
};

// Only exactly Shift+Ctrl with one key counts: keycode 96 for a bindcode, or the F12 keysym
// otherwise (--to-code included). Any extra modifier or key makes it a different binding.
bool IsChord(const Identity& id) {
  if (id.modifiers != kChordModifiers || id.keys.size() != 1) return false;
  return id.kind == Identity::kCode ? id.keys[0] == kF12Code : id.keys[0] == XKB_KEY_F12;
}

enum class Handler { kOther, kSet, kInclude, kBindsym, kBindcode, kUnbindsym, kUnbindcode, kMode };

// The commands that bear on the chord, by name in any case; in a mode
// (`mode NAME COMMAND`) only the binding ones and set.
Handler FindHandler(std::string_view name, bool inMode) {
  static const std::pair<const char*, Handler> kHandlers[] = {
      {"set", Handler::kSet},           {"include", Handler::kInclude},     {"bindsym", Handler::kBindsym},
      {"bindcode", Handler::kBindcode}, {"unbindsym", Handler::kUnbindsym}, {"unbindcode", Handler::kUnbindcode},
      {"mode", Handler::kMode}};
  for (const auto& [n, handler] : kHandlers) {
    if (!EqualNoCase(name, n)) continue;
    // include and mode cannot follow `mode NAME`, so inside a mode they count as other commands.
    bool modeOnly = handler == Handler::kInclude || handler == Handler::kMode;
    return inMode && modeOnly ? Handler::kOther : handler;
  }
  return Handler::kOther;
}

// Lines of a text as getline gives them, with their line feed.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  // Gives the next line with its '\n', though the last line may lack one; returns false only at
  // the end of the text.
  bool Next(std::string& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    end = end == std::string_view::npos ? text_.size() : end + 1;
    line.assign(text_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
  }
  // Pos and Seek let BraceBelow look ahead and then hand back the lines it read.
  std::size_t Pos() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A line and those a final backslash joins to it (not in a comment).
bool NextJoined(Lines& lines, std::string& line, int& count) {
  // count is the number of physical lines taken, which Read uses to keep line numbers right.
  count = 0;
  if (!lines.Next(line)) return false;
  count = 1;
  std::string next;
  // A line ending in backslash-newline takes the next line and drops those two characters. A line
  // starting with # is never continued, and a final backslash with no line after it stays.
  while (line.size() >= 2 && line.compare(line.size() - 2, 2, "\\\n") == 0 && line[0] != '#' && lines.Next(next)) {
    ++count;
    line.resize(line.size() - 2);
    line += next;
  }
  return true;
}

// A brace alone on the next line that is not empty opens a block for the
// line before it: the lines it took, or 0 (and nothing taken).
int BraceBelow(Lines& lines) {
  // Remembers the position so that it can give back every line it read when no brace follows.
  std::size_t start = lines.Pos();
  std::string line;
  int count = 0;
  while (lines.Next(line)) {
    ++count;
    line = Strip(line);
    if (line.empty()) continue;
    if (line == "{") return count;
    // Any other line means there is no block: "bindsym a b" followed by "exec c" returns 0 and
    // leaves "exec c" to be read next.
    break;
  }
  lines.Seek(start);
  return 0;
}

std::string Folder(const std::string& path) {
  // Gives the folder part as g_path_get_dirname returns it, which is "." for a bare file name.
  std::unique_ptr<char, decltype(&g_free)> folder(g_path_get_dirname(path.c_str()), &g_free);
  return folder.get();
}

std::string ShellQuoted(const std::string& s) {
  std::string out = "'";
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so wordexp reads
  // the folder literally whatever it holds.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class Reader {
 public:
  explicit Reader(const std::string& mainPath) {
    // The main file is marked as read, so an include naming it again is skipped; an empty path, or
    // one that realpath cannot resolve, stays unmarked.
    if (mainPath.empty()) return;
    if (char* real = realpath(mainPath.c_str(), nullptr)) {
      included_.insert(real);
      std::free(real);
    }
  }

  void Read(std::string_view text, const std::string& path) {
    Lines lines(text);
    // Each entry already holds the prefixes of the blocks around it, because it was pushed from a
    // line that was already expanded.
    std::vector<std::string> blocks;  // the innermost last
    std::string line;
    int number = 0, count = 0;
    while (NextJoined(lines, line, count)) {
      // first is the line where the command starts, before its continuation lines and any brace
      // line below it.
      int first = number + 1;
      number += count;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      line = Strip(line);
      if (line.empty() || line[0] == '#') continue;
      int brace = 0;
      // A line ending in a brace opens or closes a block by itself. Otherwise a "{" on the next
      // non-blank line is consumed now and appended, so a block header may stand on the line above
      // its brace.
      if (line.back() != '{' && line.back() != '}') brace = BraceBelow(lines);
      number += brace;
      // Inside a block each line gets the block's prefix: in "bindsym {", "Ctrl+a exec x", "}" the
      // middle line becomes "bindsym Ctrl+a exec x".
      std::string expanded = (blocks.empty() ? "" : blocks.back() + " ") + line + (brace > 0 ? " {" : "");
      Command(expanded, blocks, ChordBinding{path, first, {}});
    }
  }

  ChordBindings Result() const {
    ChordBindings out;
    // Reports only the bindings still standing after every replace and unbind, in the order they
    // were first bound.
    for (const Binding& b : bindings_)
      if (IsChord(b.identity)) out.bindings.push_back(b.where);
    out.unread = unread_;
    return out;
  }

 private:
  // sway's config_command for one line, blocks already put before it.
  void Command(const std::string& expanded, std::vector<std::string>& blocks, const ChordBinding& where) {
    std::vector<std::string> argv = SplitArgs(expanded);
    if (argv.empty()) return;
    // A line ending in "{" opens a block named by its other words; at least one word is needed
    // before the brace.
    if (argv.size() > 1 && argv.back() == "{") {
      blocks.push_back(JoinArgs(argv, 0, argv.size() - 1));
      return;
    }
    // A line ending in "}" closes the innermost block, and the words before it are ignored; an
    // unmatched "}" does nothing.
    if (argv.back() == "}") {
      if (!blocks.empty()) blocks.pop_back();
      return;
    }
    // A first word starting with $ may stand for the command itself, as in "set $b bindsym"
    // followed by "$b Ctrl+a x". It is replaced, and the line is split again.
    if (argv[0][0] == '$') {
      argv[0] = Replace(argv[0]);
      argv = SplitArgs(JoinArgs(argv));
      if (argv.empty()) return;
    }
    // Only the handlers that can affect the chord go on; every other command stops here.
    Handler handler = FindHandler(argv[0], false);
    if (handler == Handler::kOther) return;
    // "set $a …" names $a, which a shorter variable ($ alone escapes $) must
    // not replace.
    if (handler == Handler::kSet && argv.size() > 1 && argv[1][0] == '$') argv[1] = "$" + argv[1];
    // Variables are replaced across the whole line before splitting again, because one value may
    // hold several words.
    argv = SplitArgs(Replace(JoinArgs(argv)));
    // set, mode and the bind commands keep their quotes in the words; include and the unbind
    // commands have them removed before unescaping.
    const bool keepQuotes = handler == Handler::kSet || handler == Handler::kMode || handler == Handler::kBindsym ||
                            handler == Handler::kBindcode;
    // For set the variable name is skipped as well, so its extra $ survives to be undone by
    // Replace.
    for (std::size_t i = handler == Handler::kSet ? 2 : 1; i < argv.size(); ++i) {
      if (!keepQuotes && (argv[i][0] == '"' || argv[i][0] == '\'')) StripQuotes(argv[i]);
      Unescape(argv[i]);
    }
    // The command word is dropped; Run sees only the arguments, and the mode is "default" unless a
    // mode command changes it.
    argv.erase(argv.begin());
    Run(handler, argv, "default", where);
  }

  void Run(Handler handler, std::vector<std::string> args, const std::string& mode, ChordBinding where) {
    switch (handler) {
      case Handler::kSet:
        // Only a name starting with $ is set; its value is the rest of the words joined, so "set
        // $mod Mod4" maps $mod to Mod4.
        if (args.size() >= 2 && args[0][0] == '$') Set(args[0], JoinArgs(args, 1));
        return;
      case Handler::kInclude:
        // Relative include words are resolved against the folder of the file that holds the
        // include.
        if (!args.empty()) Include(JoinArgs(args), where.file);
        return;
      case Handler::kBindsym:
      case Handler::kBindcode:
      case Handler::kUnbindsym:
      case Handler::kUnbindcode:
        // The code flag makes keys decimal keycodes, and the unbind flag removes a binding instead
        // of adding one.
        Bind(args, handler == Handler::kBindcode || handler == Handler::kUnbindcode,
             handler == Handler::kUnbindsym || handler == Handler::kUnbindcode, mode, std::move(where));
        return;
      case Handler::kMode: {
        if (!args.empty() && args[0] == "--pango_markup") args.erase(args.begin());
        // "mode NAME" alone switches modes after the configuration is read.
        if (args.size() < 2) return;
        std::string name = args[0];
        StripQuotes(name);
        // Only set and the binding commands run inside `mode NAME`. A set there still sets the
        // variable for all later lines, while Bind drops bindings outside the default mode.
        Handler sub = FindHandler(args[1], true);
        if (sub == Handler::kOther) return;
        args.erase(args.begin(), args.begin() + 2);
        Run(sub, std::move(args), name, std::move(where));
        return;
      }
      case Handler::kOther: return;
    }
  }

  std::string Replace(std::string s) const {
    std::size_t at = 0;
    while ((at = s.find('$', at)) != std::string::npos) {
      // A $ after a single backslash is escaped and stays. After two backslashes the backslash
      // itself was escaped, so the variable is still replaced.
      if (at > 0 && s[at - 1] == '\\' && !(at > 1 && s[at - 2] == '\\')) {
        ++at;
        continue;
      }
      // $$ becomes one $, which is then skipped, so $$mod is left as $mod.
      if (at + 1 < s.size() && s[at + 1] == '$') {
        s.erase(at, 1);
        ++at;
        continue;
      }
      // variables_ is sorted longest first, so the first name matching at this $ is the longest
      // one.
      auto var = std::find_if(variables_.begin(), variables_.end(),
                              [&](const auto& v) { return s.compare(at, v.first.size(), v.first) == 0; });
      if (var == variables_.end()) {
        // A $ that starts no known variable stays as written.
        ++at;
        continue;
      }
      s.replace(at, var->first.size(), var->second);
      // The inserted value is skipped over, so a $ inside a value is not replaced again.
      at += var->second.size();
    }
    return s;
  }

  void Set(const std::string& name, const std::string& value) {
    auto var = std::find_if(variables_.begin(), variables_.end(), [&](const auto& v) { return v.first == name; });
    // Setting a name again changes its value in place; only a new name adds an entry and re-sorts
    // the list.
    if (var != variables_.end()) {
      var->second = value;
      return;
    }
    variables_.emplace_back(name, value);
    // Longest first, so that $modifier is not read as $mod followed by "ifier".
    std::stable_sort(variables_.begin(), variables_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  }

  // bind.c's cmd_bindsym_or_bindcode, as far as it tells which keys a
  // binding holds.
  void Bind(const std::vector<std::string>& args, bool code, bool unbind, const std::string& mode,
            ChordBinding where) {
    Identity id;
    if (code) id.kind = Identity::kCode;
    bool mouse = false;
    std::size_t i = 0;
    // Flags are read up to the first word that is none of them; --no-warn and --no-repeat leave
    // the identity unchanged.
    for (; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--release") id.flags |= 1;
      else if (a == "--locked") id.flags |= 2;
      else if (a == "--inhibited") id.flags |= 4;
      else if (a == "--whole-window" || a == "--border" || a == "--exclude-titlebar") mouse = true;
      else if (a == "--to-code") id.kind = code ? id.kind : Identity::kTranslated;
      else if (a.starts_with("--input-device=")) id.input = a.substr(std::strlen("--input-device="));
      else if (a != "--no-warn" && a != "--no-repeat") break;
    }
    // A mouse binding holds no keys.
    if (mouse || args.size() - i < (unbind ? 1u : 2u)) return;
    // The key combination splits on "+": Ctrl+Shift+F12 gives modifiers 0x5 and the F12 keysym as
    // the one key.
    gchar** parts = g_strsplit(args[i].c_str(), "+", -1);
    bool valid = true;
    for (gchar** p = parts; valid && *p != nullptr; ++p) {
      std::string_view part = *p;
      if (part.empty()) continue;  // "Ctrl++F12" is Ctrl+F12, as strtok reads it
      // Group1 to Group4 set group 0 to 3; a second group, another number or trailing text makes
      // the binding invalid.
      if (part.starts_with("Group")) {
        char* end = nullptr;
        long group = std::strtol(*p + 5, &end, 10);
        valid = id.group < 0 && group >= 1 && group <= 4 && *end == '\0';
        id.group = static_cast<int>(group) - 1;
        continue;
      }
      // Mode_switch sets group 1, or makes the binding invalid if a group is already set. Since it
      // names no modifier, it then goes on to be read as a key as well.
      if (part == "Mode_switch") {
        valid = id.group < 0;
        id.group = 1;
      }
      // A modifier only sets its bit, so writing both Ctrl and Control sets a single bit.
      if (std::uint32_t mask = ModifierMask(part)) {
        id.modifiers |= mask;
        continue;
      }
      if (code) {
        // bindcode reads each part as a decimal number; a part that is not a number gives 0.
        id.keys.push_back(static_cast<std::uint32_t>(std::strtol(*p, nullptr, 10)));
        continue;
      }
      // A first key that names a mouse button makes a mouse binding.
      if (id.keys.empty() && (StartsWithNoCase(part, "button") || part.starts_with("BTN_"))) {
        mouse = true;
        break;
      }
      // Keysym names match in any case; an unknown name makes the binding invalid.
      xkb_keysym_t sym = xkb_keysym_from_name(*p, XKB_KEYSYM_CASE_INSENSITIVE);
      valid = sym != XKB_KEY_NoSymbol;
      id.keys.push_back(sym);
    }
    g_strfreev(parts);
    // Sway refuses the binding; a binding in another mode does not hold
    // the keys in the default one.
    if (!valid || mouse || mode != "default") return;
    // Sorting the keys makes Ctrl+a+b and Ctrl+b+a the same identity.
    std::sort(id.keys.begin(), id.keys.end());
    // At most one binding per identity is kept, so this finds the single one that the line
    // replaces or removes.
    auto same = std::find_if(bindings_.begin(), bindings_.end(), [&](const Binding& b) { return b.identity == id; });
    if (unbind) {
      // Unbinding keys that nothing bound does nothing.
      if (same != bindings_.end()) bindings_.erase(same);
      return;
    }
    where.command = JoinArgs(args, i + 1);
    // A rebind takes the old binding's place in the list, with the new location and command.
    if (same != bindings_.end()) *same = Binding{id, std::move(where)};
    else bindings_.push_back(Binding{id, std::move(where)});
  }

  // config.c's load_include_configs: shell words from the including file's
  // folder, each file that exists read once.
  void Include(const std::string& words, const std::string& parent) {
    // With no known path for the including text, relative words cannot be resolved and are
    // recorded in unread_ instead.
    const std::string folder = parent.empty() ? std::string() : Folder(parent);
    // wordexp reads relative paths from the working folder, which sway sets
    // to the including file's folder: each relative word gets it written in.
    std::string line;
    std::size_t i = 0;
    while (i < words.size()) {
      std::size_t start = words.find_first_not_of(kWhitespace, i);
      if (start == std::string::npos) break;
      std::size_t end = start;
      while (end < words.size() && std::strchr(kWhitespace, words[end]) == nullptr) end += words[end] == '\\' ? 2 : 1;
      // Clamps the end when a backslash is the word's last character and the step went past the
      // text.
      end = std::min(end, words.size());
      std::string word = words.substr(start, end - start);
      i = end;
      if (word[0] != '/' && word[0] != '~' && word[0] != '$') {
        if (folder.empty()) {
          unread_.push_back("include " + word + ": the main file's folder is not known");
          continue;
        }
        word = ShellQuoted(folder) + "/" + word;
      }
      line += (line.empty() ? "" : " ") + word;
    }
    std::vector<std::string> paths;
    wordexp_t expanded{};
    // WRDE_NOCMD makes wordexp refuse $(…) and backquotes instead of running them.
    int result = wordexp(line.c_str(), &expanded, WRDE_NOCMD);
    if (result == 0)
      for (std::size_t w = 0; w < expanded.we_wordc; ++w) paths.emplace_back(expanded.we_wordv[w]);
    // expanded is freed on success, and also on WRDE_NOSPACE, where it may hold part of a result.
    if (result == 0 || result == WRDE_NOSPACE) wordfree(&expanded);
    // Any other failure is sway's too, but for a command's output: sway
    // runs the command, murla does not.
    if (result == WRDE_CMDSUB) unread_.push_back("include " + words + ": a command's output");
    for (std::string& path : paths) {
      // A word that wordexp left relative, for example one that came from a variable, is read from
      // the including file's folder.
      if (path[0] != '/' && !folder.empty()) path = folder + "/" + path;
      ReadFile(path);
    }
  }

  void ReadFile(const std::string& path) {
    // realpath gives a file one name however it was reached, so a file included twice, or
    // including itself, is read only once.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return;  // sway skips a file that is not there
    std::string file = real;
    std::free(real);
    if (!included_.insert(file).second) return;
    gchar* text = nullptr;
    gsize size = 0;
    // A file that exists but cannot be read is skipped, with no note added to unread_.
    if (!g_file_get_contents(file.c_str(), &text, &size, nullptr)) return;
    std::string content(text, size);
    g_free(text);
    Read(content, file);
  }

  std::vector<std::pair<std::string, std::string>> variables_;  // the longest name first
  std::vector<Binding> bindings_;                               // the default mode's
  // The real paths of every file read so far, the main file included.
  std::set<std::string> included_;
  // Includes that could not be followed, described as text.
  std::vector<std::string> unread_;
};

// Gives the pieces between separators. A trailing separator adds no empty piece, but two in a row
// do: "a\0\0b" gives a, an empty piece, and b.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool ReadProcFile(const std::string& path, std::string& out) {
  gchar* text = nullptr;
  gsize size = 0;
  // Reads the whole file as bytes, NULs included; returns false when it cannot be read.
  if (!g_file_get_contents(path.c_str(), &text, &size, nullptr)) return false;
  out.assign(text, size);
  g_free(text);
  return true;
}

}  // namespace

// With an empty mainPath, only include words starting with /, ~ or $ can be followed, and the main
// text is not guarded against being included again.
ChordBindings FindChordBindings(std::string_view mainText, const std::string& mainPath) {
  Reader reader(mainPath);
  reader.Read(mainText, mainPath);
  return reader.Result();
}

// Gives the path sway would load: the -c/--config argument if there is one, made absolute against
// cwd. Otherwise it is the first readable file among ~/.sway, $XDG_CONFIG_HOME/sway, ~/.i3,
// $XDG_CONFIG_HOME/i3, /etc/sway and /etc/i3, each ending in /config. It is empty when none is
// found.
std::string MainConfigPath(const std::vector<std::string>& argv, const std::string& cwd,
                           const std::map<std::string, std::string>& environment) {
  // sway's own options (main.c), read with the same getopt_long.
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"config", required_argument, nullptr, 'c'},
                                    {"validate", no_argument, nullptr, 'C'},
                                    {"debug", no_argument, nullptr, 'd'},
                                    {"version", no_argument, nullptr, 'v'},
                                    {"verbose", no_argument, nullptr, 'V'},
                                    {"get-socketpath", no_argument, nullptr, 'p'},
                                    {"unsupported-gpu", no_argument, nullptr, 'u'},
                                    {nullptr, 0, nullptr, 0}};
  // getopt needs a program name in argv[0], so an empty argv gets one.
  std::vector<std::string> copies = argv.empty() ? std::vector<std::string>{"sway"} : argv;
  std::vector<char*> args;
  // getopt_long takes non-const char*, so it works on copies of the words.
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  std::string config;
  const int savedErr = opterr;
  // Turning opterr off keeps getopt quiet about options that sway accepts but this table lacks.
  // getopt's state is global, so optind and opterr are restored once parsing is done.
  opterr = 0;
  optind = 0;  // glibc: start afresh
  int c;
  // A later -c wins over an earlier one, because each replaces config.
  while ((c = getopt_long(static_cast<int>(args.size()) - 1, args.data(), "hCdD:vVc:", kOptions, nullptr)) != -1)
    if (c == 'c' && optarg != nullptr) config = optarg;
  optind = 0;
  opterr = savedErr;
  // A relative -c is taken from sway's working folder; when that folder is unknown, the path stays
  // relative.
  if (!config.empty()) return config[0] == '/' || cwd.empty() ? config : cwd + "/" + config;

  auto get = [&](const char* name) {
    auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
  };
  const std::string home = get("HOME");
  std::string configHome = get("XDG_CONFIG_HOME");
  // An unset or empty XDG_CONFIG_HOME falls back to $HOME/.config.
  if (configHome.empty() && !home.empty()) configHome = home + "/.config";
  const std::pair<std::string, const char*> places[] = {{home, ".sway"}, {configHome, "sway"}, {home, ".i3"},
                                                        {configHome, "i3"},  {"/etc", "sway"},   {"/etc", "i3"}};
  for (const auto& [prefix, folder] : places) {
    // A place whose prefix is unknown is skipped rather than tried at the root.
    if (prefix.empty()) continue;
    std::string path = prefix + "/" + folder + "/config";
    // Readability is checked with this program's own rights, not sway's.
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return {};
}

// Rebuilds sway's inputs from /proc/PID: the NUL-separated command line, the environment and the
// working folder. The result is empty when the pid is not positive or the command line cannot be
// read.
std::string MainConfigPathOf(long pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string cmdline, environ;
  if (pid <= 0 || !ReadProcFile(proc + "/cmdline", cmdline)) return {};
  std::map<std::string, std::string> environment;
  if (ReadProcFile(proc + "/environ", environ)) {
    for (const std::string& entry : Split(environ, '\0')) {
      std::size_t eq = entry.find('=');
      // Only the first "=" splits, so values may contain "="; a repeated name keeps its first
      // value.
      if (eq != std::string::npos) environment.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
  } else {
    // Not ours to read: sway was most likely started with this session's
    // environment too.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
      if (const char* value = g_getenv(name)) environment.emplace(name, value);
  }
  // cwd is a link to the process's working folder; when it cannot be read, a relative -c stays
  // relative.
  gchar* cwd = g_file_read_link((proc + "/cwd").c_str(), nullptr);
  std::string folder = cwd != nullptr ? cwd : "";
  g_free(cwd);
  return MainConfigPath(Split(cmdline, '\0'), folder, environment);
}

}  // namespace murla::wayland::sway
