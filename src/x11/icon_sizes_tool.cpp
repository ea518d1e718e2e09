// Build-time tool: writes the program's icon as PNG files of the given
// sizes, OUT/<size>/murla.png. Usage: murla_icon_sizes ICON OUT SIZE...
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ICON OUT SIZE...\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file(argv[1], &error);
  if (icon == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error != nullptr ? error->message : "cannot read");
    return 1;
  }
  int status = 0;
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "bad size %s\n", argv[i]);
      status = 1;
      continue;
    }
    const std::string folder = std::string(argv[2]) + "/" + argv[i];
    g_mkdir_with_parents(folder.c_str(), 0755);
    // Larger sizes keep the pixels sharp; smaller ones are smoothed.
    const GdkInterpType interp = size >= gdk_pixbuf_get_width(icon) ? GDK_INTERP_NEAREST : GDK_INTERP_HYPER;
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(icon, size, size, interp);
    const std::string path = folder + "/murla.png";
    if (scaled == nullptr || !gdk_pixbuf_save(scaled, path.c_str(), "png", &error, nullptr)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error != nullptr ? error->message : "cannot write");
      status = 1;
    }
    if (scaled != nullptr) g_object_unref(scaled);
  }
  g_object_unref(icon);
  return status;
}
