/*
 * Lists the seven menu items in display order; the switch captions pass through unchanged, and the
 * fixed captions and glyphs come from menu.h.
 */
#include "engine/menu.h"

namespace murla {

std::vector<MenuItem> MenuItems(const std::string& n1Caption, const std::string& n4Caption,
                                const std::string& n7Caption) {
  return {
      {false, MenuCommand::Fading, n1Caption, kMenuGlyphs[0]},
      {false, MenuCommand::Sounds, n4Caption, kMenuGlyphs[1]},
      {false, MenuCommand::Autostart, n7Caption, kMenuGlyphs[2]},
      {true, MenuCommand::Close, {}, nullptr},  // N6
      {false, MenuCommand::About, kAboutCaption, kMenuGlyphs[3]},
      {true, MenuCommand::Close, {}, nullptr},  // N2
      {false, MenuCommand::Close, kCloseCaption, kMenuGlyphs[4]},
  };
}

}  // namespace murla
