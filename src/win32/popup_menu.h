// The mascot's context menu, drawn from the engine's description: the two
// switches, About and Close, each with its glyph.
#pragma once

#include "engine/menu.h"  // before <windows.h>: see win32_platform.h

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "win32/handles.h"

namespace murla::win32 {

// Makes a 32-bit top-down DIB section with premultiplied alpha from a glyph
// file held in memory, decoded by DecodeGlyph (engine/glyph.h): the colour of
// the bottom-left pixel fully transparent, every other pixel opaque. Returns
// nullptr when the data is not such a file.
HBITMAP MakeGlyphBitmap(const void* data, std::size_t size);

class PopupMenu1 {
 public:
  // Builds the menu of `items` (engine/menu.h) and loads their glyphs; each
  // item's identifier is its command's number.
  PopupMenu1(HINSTANCE instance, const std::vector<MenuItem>& items);
  ~PopupMenu1();  // the menu goes first, then its glyphs
  PopupMenu1(const PopupMenu1&) = delete;
  PopupMenu1& operator=(const PopupMenu1&) = delete;

  // Shows the context menu with its top-left corner at `screenPt` (screen
  // coordinates), the items' captions as `items` give them now, and runs it
  // modally; returns the chosen command, if any.
  std::optional<MenuCommand> Track(HWND owner, POINT screenPt, const std::vector<MenuItem>& items);

 private:
  // While the menu is open, draws the glyphs for the owner window (the menu
  // asks its owner to draw the bitmap of an item whose bitmap is
  // HBMMENU_CALLBACK), blending them over the item's background.
  static LRESULT CALLBACK OwnerSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  bool IsGlyph(ULONG_PTR data) const;
  // The glyph as drawn at the menu's scale: the scaled copy, or the glyph.
  HBITMAP Drawn(ULONG_PTR data) const;
  // Makes the glyphs' copies for the display scale of `owner`'s monitor.
  void ScaleGlyphs(HWND owner);

  static constexpr int kGlyphCount = sizeof kMenuGlyphs / sizeof kMenuGlyphs[0];

  // The glyphs outlive the menu, which does not own its items' bitmaps.
  OwnedBitmap glyphs_[kGlyphCount];
  // The glyphs enlarged for the scale of the monitor the menu opens on
  // (none at scale 1).
  OwnedBitmap scaled_[kGlyphCount];
  OwnedMenu menu_;
  int scale_ = 1;
};

}  // namespace murla::win32
