// The pictures, sounds and glyphs compiled into the program as RCDATA
// resources, looked up by name: "MURLA_A_1", "MURLE_SOUND_1", "GLYPH_FADE",
// "PORTRAIT".
#pragma once

// The engine's headers before <windows.h>: see win32_platform.h.
#include "engine/types.h"

#include <windows.h>

#include <string_view>

namespace murla::win32 {

// The RCDATA resource of that name in `module`; empty when there is none.
// Its bytes stay valid as long as the module is loaded (a module's resources
// are part of its mapped image, which FreeResource never releases).
ResourceBytes ProgramResource(HMODULE module, std::string_view name);

}  // namespace murla::win32
