// The pictures of the program's windows (glyphs, the portrait): 32-bit
// top-down DIB sections, enlarged by whole steps for display scaling so that
// they stay crisp.
#pragma once

#include <windows.h>

#include "win32/handles.h"

namespace murla::win32 {

// A copy of a 32-bit top-down DIB section enlarged `scale` times (1 to 16),
// each pixel an exact scale-by-scale block (nearest neighbour, no
// smoothing); nothing when `bitmap` is not such a section or the copy cannot
// be made.
OwnedBitmap ScaleDibSection(HBITMAP bitmap, int scale);

// A new 32-bit top-down DIB section of `width` by `height` pixels, its pixels
// at `bits`; nothing (and `bits` null) when it cannot be made.
OwnedBitmap CreateTopDownDib(int width, int height, void*& bits);

}  // namespace murla::win32
