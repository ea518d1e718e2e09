// Decoding the frame pictures with the system's image codecs (WIC).
#pragma once

#include <cstddef>

#include "engine/picture.h"
#include "win32/handles.h"

struct IWICImagingFactory;

namespace murla::win32 {

class PngDecoder {
 public:
  PngDecoder();
  ~PngDecoder();
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  // Decodes a PNG held in memory into 8-bit red, green, blue and straight
  // alpha, with no gamma or colour-profile change. False, with `image`
  // untouched, when the data cannot be decoded. COM must be initialised on
  // the calling thread, and stay so until the decoder is destroyed.
  bool Decode(const void* data, std::size_t size, RgbaImage& image);

 private:
  ComPtr<IWICImagingFactory> factory_;  // made at the first decode, kept
};

}  // namespace murla::win32
