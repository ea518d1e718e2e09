// The pictures and sounds compiled into the program (a GResource bundle
// made from resources/ at build time), looked up by their Windows names.
#pragma once

#include <string_view>

#include "engine/types.h"

namespace murla::desktop {

// "frames/MURLA_A_1", "sounds/MURLE_SOUND_1", "glyphs/GLYPH_FADE",
// "about/portrait.png", "icon/MAINICON.ico". Empty when there is no such
// resource (a name with a slash or other odd characters included). The
// bytes stay valid for the life of the program.
ResourceBytes FindResource(std::string_view folder, std::string_view name);

}  // namespace murla::desktop
