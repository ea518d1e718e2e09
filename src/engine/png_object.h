// TPNGObject: the frame on show, decoded to 8-bit RGBA.
#pragma once

#include <string_view>

#include "engine/picture.h"
#include "engine/platform.h"

namespace murla {

class TPNGObject {
 public:
  // Replaces the picture by the named frame of the program's resources.
  // Raises EPNGCouldNotLoadResource, keeping the picture it held, when the
  // frame is missing or cannot be decoded.
  void LoadFromResourceName(Platform& platform, std::string_view name);

  const RgbaImage& Image() const { return image_; }

 private:
  RgbaImage image_;
};

}  // namespace murla
