// The pictures, sounds and glyphs compiled into the program as RCDATA
// resources, looked up by name: "MURLA_A_1", "MURLE_SOUND_1", "GLYPH_FADE",
// "PORTRAIT".
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace murla::win32 {

// A resource's bytes; they stay valid as long as the module is loaded (a
// module's resources are part of its mapped image, which FreeResource
// never releases).
struct ResourceBytes {
  const void* data = nullptr;
  std::size_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};

// The RCDATA resource of that name in `module`; empty when there is none.
ResourceBytes ProgramResource(HMODULE module, std::string_view name);

}  // namespace murla::win32
