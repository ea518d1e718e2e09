// The settings file's place and whole-file reading and writing.
#pragma once

#include <cstddef>
#include <string>

#include "engine/platform.h"

namespace murla::desktop {

// $XDG_CONFIG_HOME/murla/config.ini, or $HOME/.config/murla/config.ini when
// XDG_CONFIG_HOME is unset, empty or not an absolute path. `xdgConfigHome`
// and `home` are the variables' values, null when unset. Empty when there is
// no such folder: no absolute XDG_CONFIG_HOME and a home that is unset,
// empty, relative or the root folder.
std::string SettingsFilePathFor(const char* xdgConfigHome, const char* home);
// $HOME, or the user's home folder from the password database when HOME is
// unset or empty (a service, `env -i`); empty when that gives none either.
std::string HomeFolder();
// The same from the process's environment, with the home from the password
// database when HOME is unset or empty. Without a home either, empty, after
// one line on stderr: the settings are then neither read nor saved.
std::string SettingsFilePath();

// The running program's file, from the link /proc/self/exe reads `link`.
// When a package upgrade has replaced the file under the running program,
// the link reads "PATH (deleted)": the program's place is then PATH, where
// the new file stands (`exists` says whether a path exists). Empty for an
// empty link.
std::string ExecutableFromLink(const std::string& link, bool (*exists)(const std::string& path));
// The same for this process, read now; empty when the link cannot be read.
std::string RunningExecutable();

// Missing when the file or a folder on its path does not exist; Failed when
// it is there but cannot be read whole (a folder, no access, larger than
// kMaxReadSize). `content` is touched only when Ok.
FileRead ReadWholeFile(const std::string& path, std::string& content);

// Replaces the file's content, creating it and its missing folders. The
// content goes to a new file in the same folder first, which then takes the
// file's place in one rename, so a failure leaves the file as it was. The
// file keeps its permission bits, and its owner and group where the process
// may give them. A symbolic link stays a link: the file it leads to (through
// any chain of links, also one that leads nowhere yet) is the one replaced,
// its new content made beside it. False, with the file unchanged and no new
// file left behind, when the file is not writable or is a folder, or the
// folder cannot be made or written to, or the disk is full.
bool WriteWholeFile(const std::string& path, const std::string& content);

}  // namespace murla::desktop
