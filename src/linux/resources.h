// The pictures and sounds compiled into the program (a GResource bundle
// made from resources/ at build time), looked up by their Windows names.
#pragma once

#include <cstddef>
#include <string_view>

namespace murla::desktop {

// A resource's bytes; they stay valid for the life of the program.
struct ResourceBytes {
  const void* data = nullptr;
  std::size_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};

// "frames/MURLA_A_1", "sounds/MURLE_SOUND_1", "glyphs/GLYPH_FADE",
// "about/portrait.png", "icon/MAINICON.ico". Empty when there is no such
// resource (a name with a slash or other odd characters included).
ResourceBytes FindResource(std::string_view folder, std::string_view name);

}  // namespace murla::desktop
