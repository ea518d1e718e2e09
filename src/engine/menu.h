// The mascot's context menu as both programs show it: its items in order,
// their captions and glyphs, and the commands they stand for. The backends
// draw the menu from this description and hand the chosen command back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace murla {

// The items' commands; the numbers are the items' names (N1, N4, N7, N5,
// N3) and the identifiers the Windows menu gives them.
enum class MenuCommand : std::int32_t { Fading = 1, Sounds = 4, Autostart = 7, About = 5, Close = 3 };

struct MenuItem {
  // A separator has no command, caption or glyph.
  bool separator = false;
  MenuCommand command = MenuCommand::Close;
  std::string caption;  // UTF-8
  // The glyph's resource name, shown at the left of the caption.
  const char* glyph = nullptr;
};

// The glyphs' resource names, in the order of the items that show them.
inline constexpr const char* kMenuGlyphs[] = {"GLYPH_FADE", "GLYPH_SOUNDS", "GLYPH_AUTOSTART", "GLYPH_ABOUT",
                                              "GLYPH_CLOSE"};

// The captions that do not tell a state.
inline constexpr const char* kAboutCaption = "О программе...";
// Also the About window's button.
inline constexpr const char* kCloseCaption = "Закрыть";

// The menu: N1 (fading), N4 (sounds), N7 (start at login), N6
// (separator), N5 (About), N2 (separator), N3 (close), with the three
// switches' captions as given.
std::vector<MenuItem> MenuItems(const std::string& n1Caption, const std::string& n4Caption,
                                const std::string& n7Caption);

}  // namespace murla
