// The window list as a desktop-side sender (the KWin script, a GNOME Shell
// extension) sends it to the program: one JSON text over D-Bus, described in
// docs/window-protocol.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "wayland/window_source.h"

namespace murla::wayland {

// The sender names windows by strings (KWin's UUIDs); the list by numbers.
// Each string keeps its number while the window lives; numbers are never 0
// and never given twice.
class WindowIds {
 public:
  std::uint64_t IdOf(const std::string& key);
  // Forgets the windows that the latest list no longer has.
  void KeepOnly(const std::unordered_set<std::string>& present);

 private:
  std::unordered_map<std::string, std::uint64_t> ids_;
  std::uint64_t next_ = 1;
};

// Reads one list. A window whose "pid" is ownPid is one of the program's
// own. False, with the reason and `out` unchanged, when the text is not a
// list of this protocol's version.
bool ReadWindowList(std::string_view text, std::int64_t ownPid, WindowIds& ids, WindowList& out,
                    std::string& error);

}  // namespace murla::wayland
