/*
 * Reads an in-memory picture through a GdkPixbuf loader and repacks its 8-bit RGB or RGBA rows
 * into a tightly packed buffer of four bytes per pixel. The caller's image is written only when
 * every check passes. The loader takes all the bytes in one write, is closed, and is released at
 * the end whichever way decoding went.
 */
#include "linux/png_decoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace murla::desktop {
namespace {
// Largest width or height accepted, which caps the output at 4096*4096*4 bytes; a 5000 by 10
// picture is refused.
constexpr int kMaxSide = 4096;
}

bool DecodePicture(const void* data, std::size_t size, RgbaImage& image) {
  if (data == nullptr || size == 0) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, nullptr) != FALSE;
  // Close runs even after a failed write so the loader finishes; the result counts only when both
  // succeed.
  ok = gdk_pixbuf_loader_close(loader, nullptr) != FALSE && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && channels == (alpha ? 4 : 3)) {
      RgbaImage out;
      out.Width = width;
      out.Height = height;
      out.Rgba.resize(static_cast<std::size_t>(width) * height * 4);
      std::uint8_t* to = out.Rgba.data();
      for (int y = 0; y < height; ++y) {
        // Rows begin every stride bytes, which can exceed width*channels because of row padding.
        const guchar* from = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, from += channels, to += 4) {
          to[0] = from[0];
          to[1] = from[1];
          to[2] = from[2];
          to[3] = alpha ? from[3] : 255;
        }
      }
      image = std::move(out);
    } else {
      pixbuf = nullptr;
    }
  } else {
    pixbuf = nullptr;
  }
  // The pixbuf belongs to the loader and goes with it, so from here pixbuf serves only as the
  // success flag.
  g_object_unref(loader);
  return pixbuf != nullptr;
}

}  // namespace murla::desktop
