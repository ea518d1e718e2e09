/*
 * Decodes a frame into a temporary and keeps it only when it is non-empty with exactly
 * Width*Height*4 bytes; otherwise it throws and the old image stays.
 */
#include "engine/png_object.h"

#include <utility>

#include "engine/exceptions.h"

namespace murla {

void TPNGObject::LoadFromResourceName(Platform& platform, std::string_view name) {
  RgbaImage loaded;
  if (!platform.LoadFrame(name, loaded) || loaded.Empty() ||
      loaded.Rgba.size() != static_cast<std::size_t>(loaded.Width) * loaded.Height * 4) {
    throw EPNGCouldNotLoadResource();
  }
  image_ = std::move(loaded);
}

}  // namespace murla
