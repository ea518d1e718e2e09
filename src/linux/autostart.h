// The start-at-login entry on a freedesktop desktop: murla.desktop in the
// user's autostart folder, in the Desktop Entry format, whose Exec names the
// running binary. A system-wide entry of the same name is switched off for
// the user by a user entry with Hidden=true.
#pragma once

#include <string>

#include "engine/platform.h"

namespace murla::desktop {

// The system-wide entry of the program: the first autostart/murla.desktop
// that exists in the folders of `xdgConfigDirs` (colon-separated; /etc/xdg
// when unset or empty), or the one under the first folder when none does.
std::string SystemAutostartFilePathFor(const char* xdgConfigDirs);
// The same from the process's XDG_CONFIG_DIRS.
std::string SystemAutostartFilePath();

// $XDG_CONFIG_HOME/autostart/murla.desktop, or under $HOME/.config when
// XDG_CONFIG_HOME is unset, empty or not absolute; empty without a home
// (the same folder rule as the settings file).
std::string AutostartFilePathFor(const char* xdgConfigHome, const char* home);
// The same from the process's environment (the home from the password
// database when HOME is unset).
std::string AutostartFilePath();

// A path as one argument of an Exec value: in double quotes, with ", `, $
// and \ escaped by a backslash, % doubled, then the string escapes of the
// format applied (a backslash written twice, a line end as \n).
std::string QuoteExecProgram(const std::string& path);

// What an entry says, as far as starting at login goes.
struct AutostartEntryText {
  bool hidden = false;  // Hidden=true, or the GNOME switch off
  std::string program;  // Exec's first argument, unquoted; empty when none
};
// Reads the [Desktop Entry] group of a desktop file's text.
AutostartEntryText ParseAutostartEntry(const std::string& text);

// The entry that starts `binary` at login.
std::string AutostartEntryFor(const std::string& binary);
// The user entry that switches a system-wide one off.
std::string HiddenAutostartEntryFor(const std::string& binary);

// What the entries say for `binary` (an absolute path): the user's entry at
// `userPath`, or the system-wide one at `systemPath` when the user has none.
// ThisProgram when the entry is not hidden and its Exec names `binary` (the
// same file, through links; a bare name is looked up on PATH).
AutostartEntry ReadAutostartEntryAt(const std::string& userPath, const std::string& systemPath,
                                    const std::string& binary);
// On: writes the user's entry for `binary`. Off: removes it, or, while a
// system-wide entry exists, writes a hidden one. False when that failed.
bool WriteAutostartEntryAt(const std::string& userPath, const std::string& systemPath, const std::string& binary,
                           bool on);

}  // namespace murla::desktop
