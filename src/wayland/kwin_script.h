// The KWin script (kwin/murla_windows.js), compiled into the program.
#pragma once

namespace murla::wayland {

// Its text, with __TARGET__ (the program's bus name) and __SCRIPT_NAME__ to fill.
extern const char kKWinScript[];

}  // namespace murla::wayland
