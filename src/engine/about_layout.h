// The About window's layout, the same in both programs: its client area, the
// portrait and its lowered frame, the button and the four labels, as
// rectangles in pixels at 96 DPI (each program scales them for its display),
// with the texts in UTF-8.
#pragma once

#include <cstdint>
#include <span>

#include "engine/types.h"

namespace murla {

// A part's place in the client area: its top-left corner and its size.
struct AboutBox {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  constexpr std::int32_t Right() const { return Left + Width; }    // exclusive
  constexpr std::int32_t Bottom() const { return Top + Height; }  // exclusive
};

// A label: transparent, left-aligned, in the labels' regular-weight font,
// word-wrapped (engine/label_wrap.h) and cut off at its rectangle.
struct AboutLabel {
  AboutBox Rect;
  const char* Text = "";
  // Drawn in kAboutNavy; the others in the system's text colour.
  bool Navy = false;
  // How many lines the text takes in the font the layout was made for; the
  // part before a run of blanks takes the first line whole.
  std::int32_t Lines = 1;
};

struct AboutLayout {
  const char* Caption;         // the window's title
  std::int32_t ClientWidth;    // the client area
  std::int32_t ClientHeight;
  AboutBox Image1;             // the portrait, unstretched, centred in it
  AboutBox Bevel1;             // its lowered frame
  // Button1, the push button that hides the window ("Button" here: X11's
  // headers define Button1 as a macro).
  AboutBox Button;
  const char* ButtonCaption;
  // The labels' font: 8 points, 11 pixels high at 96 DPI, lines 13 pixels apart.
  double FontPoints;
  std::int32_t FontPixels;
  std::int32_t LineHeight;
  // Label1 to Label4 in the order in which they are drawn, each over the ones
  // before.
  std::span<const AboutLabel> Labels;
};

inline constexpr TColor kAboutNavy = RGB(0, 0, 128);

// The one layout of the About window.
const AboutLayout& TheAboutLayout();

}  // namespace murla
