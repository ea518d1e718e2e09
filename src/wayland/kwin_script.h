// The KWin script (kwin/murla_windows.js), compiled into the program.
#pragma once

namespace murla::wayland {

// Its text, with @TARGET@ (the program's bus name) and @SCRIPT_NAME@ to fill.
extern const char kKWinScript[];

}  // namespace murla::wayland
