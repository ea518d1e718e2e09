// Sway's GET_TREE answer as the window list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wayland/window_source.h"

namespace murla::wayland {

// Reads the tree. Stacking, top first: on each shown workspace its full-
// screen window, its floating windows (the last raised first), then its
// tiled windows; after them the windows elsewhere (hidden workspaces, hidden
// tabs, the scratchpad). A frame includes the title bar. A window of the
// process ownPid is one of the program's own (its About window). False, with
// the reason and `out` unchanged, when the text is not a tree.
bool ReadSwayTree(std::string_view text, std::int64_t ownPid, WindowList& out, std::string& error);

}  // namespace murla::wayland
