// Decoding of the frame pictures with GdkPixbuf.
#pragma once

#include <cstddef>

#include "engine/picture.h"

namespace murla::desktop {

// Decodes a PNG (or any picture GdkPixbuf reads) held in memory into straight
// RGBA. False, with `image` untouched, when it cannot be decoded.
bool DecodePicture(const void* data, std::size_t size, RgbaImage& image);

}  // namespace murla::desktop
