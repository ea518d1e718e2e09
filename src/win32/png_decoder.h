// Decoding the frame pictures with the system's image codecs (WIC).
#pragma once

#include <cstddef>

#include "engine/picture.h"

namespace murla::win32 {

// Decodes a PNG held in memory into 8-bit red, green, blue and straight
// alpha, with no gamma or colour-profile change. False, with `image`
// untouched, when the data cannot be decoded. COM must be initialised on the
// calling thread.
bool DecodePng(const void* data, std::size_t size, RgbaImage& image);

}  // namespace murla::win32
