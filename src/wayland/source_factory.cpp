/*
 * Maps the detected desktop session to its matching window source, and gives null for X11.
 */
#include "wayland/source_factory.h"

#include <cstdlib>

#include "wayland/gnome_source.h"
#include "wayland/kwin_source.h"
#include "wayland/sway_source.h"

namespace murla::wayland {

std::unique_ptr<WindowSource> MakeWindowSource(desktop::Session session) {
  switch (session) {
    case desktop::Session::WaylandSway: {
      const char* socket = std::getenv("SWAYSOCK");
      // An unset SWAYSOCK gives the sway source an empty socket path rather than a null pointer.
      return std::make_unique<SwaySource>(socket != nullptr ? socket : "");
    }
    case desktop::Session::WaylandKWin: return std::make_unique<KWinSource>();
    case desktop::Session::WaylandGnome: return std::make_unique<GnomeSource>();
    case desktop::Session::X11: break;
  }
  return nullptr;
}

}  // namespace murla::wayland
