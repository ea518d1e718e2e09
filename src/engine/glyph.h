// The menu glyphs: small Windows bitmap files whose bottom-left pixel's
// colour is the see-through background.
#pragma once

#include <cstddef>

#include "engine/picture.h"

namespace murla {

// The largest glyph side accepted; the glyphs are 25 by 25.
inline constexpr std::int32_t kMaxGlyphSide = 256;

// Decodes a bitmap file held in memory (BITMAPFILEHEADER, BITMAPINFOHEADER,
// 24-bit uncompressed rows, bottom-up or top-down) into RGBA: pixels of the
// bottom-left pixel's colour fully transparent, all others opaque. False,
// with `image` untouched, when the data is not such a file.
bool DecodeGlyph(const void* data, std::size_t size, RgbaImage& image);

}  // namespace murla
