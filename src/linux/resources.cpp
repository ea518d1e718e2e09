#include "linux/resources.h"

#include <gio/gio.h>

#include <string>

namespace murla::desktop {

ResourceBytes FindResource(std::string_view folder, std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return {};
  std::string path = "/murla/";
  path.append(folder);
  path += '/';
  path.append(name);
  // The bundle lives in the executable's data: the bytes are not copied and
  // stay valid after the reference is dropped.
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  g_bytes_unref(bytes);
  return ResourceBytes{data, size};
}

}  // namespace murla::desktop
