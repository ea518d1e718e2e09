// Which bindings of sway's configuration hold the close chord's keys.
// Sway tells no bindings over IPC, and GET_CONFIG gives only the main file's
// text, so the configuration is read here as sway (1.7 to 1.12) reads it:
// lines joined at a final backslash, comments, blocks ("bindsym {",
// 'mode "resize" {', a brace alone on the next line), variables ("set $mod
// Mod4", replaced longest name first), "include" lines (shell words: ~,
// $VAR, wildcards; a relative path from the including file's folder; each
// file once), bindsym and bindcode with their flags, "mode NAME bindsym",
// unbindsym and unbindcode. Only the default mode counts: a binding in
// another mode does not hold the keys in the default one.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace murla::wayland::sway {

// One binding of Ctrl+Shift+F12 in the default mode.
struct ChordBinding {
  std::string file;  // the file it is in
  int line = 0;      // its line there, from 1
  std::string command;
};

struct ChordBindings {
  // Those the configuration leaves at its end, in the order bound.
  std::vector<ChordBinding> bindings;
  // Why some file could not be read (a relative include while the main
  // file's folder is not known, a command substitution in an include): a
  // binding there would be missed.
  std::vector<std::string> unread;
};

// Reads the configuration whose main file has the text mainText (sway's
// GET_CONFIG) and lies at mainPath (empty when not known), with the files
// it includes as they are now.
ChordBindings FindChordBindings(std::string_view mainText, const std::string& mainPath);

// Where sway found its main file: its command line's --config (-c), from
// its working folder, or else the first that exists of ~/.sway/config,
// $XDG_CONFIG_HOME/sway/config (~/.config by default), ~/.i3/config,
// $XDG_CONFIG_HOME/i3/config, /etc/sway/config, /etc/i3/config with sway's
// environment. Empty when none is found.
std::string MainConfigPath(const std::vector<std::string>& argv, const std::string& cwd,
                           const std::map<std::string, std::string>& environment);

// The same for a running sway, read from /proc; empty when the process
// cannot be read.
std::string MainConfigPathOf(long pid);

}  // namespace murla::wayland::sway
