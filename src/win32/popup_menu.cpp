// The engine's headers before <windows.h>: see win32_platform.h.
#include "engine/glyph.h"
#include "engine/scale.h"

#include "win32/popup_menu.h"

#include <commctrl.h>

#include <cstdint>
#include <string_view>

#include "win32/dib_scale.h"
#include "win32/dpi.h"
#include "win32/resources.h"
#include "win32/text.h"

namespace murla::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 0x4D4E55;  // the owner's subclass while the menu is open

OwnedBitmap LoadGlyph(HINSTANCE instance, const char* name) {
  const ResourceBytes bytes = ProgramResource(instance, name);
  return OwnedBitmap(bytes ? MakeGlyphBitmap(bytes.data, bytes.size) : nullptr);
}

void SetCaption(HMENU menu, UINT id, const std::wstring& caption) {
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STRING;
  item.dwTypeData = const_cast<wchar_t*>(caption.c_str());
  SetMenuItemInfoW(menu, id, FALSE, &item);
}

void AppendItem(HMENU menu, UINT id, const std::wstring& caption, HBITMAP glyph) {
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | MIIM_STATE;
  item.fType = MFT_STRING;
  item.fState = MFS_ENABLED | MFS_UNCHECKED;
  item.wID = id;
  item.dwTypeData = const_cast<wchar_t*>(caption.c_str());
  if (glyph != nullptr) {
    // The caption stays a plain string; only the glyph is drawn by us, so that
    // its key colour shows the item's background whatever the item's state.
    item.fMask |= MIIM_BITMAP | MIIM_DATA;
    item.hbmpItem = HBMMENU_CALLBACK;
    item.dwItemData = reinterpret_cast<ULONG_PTR>(glyph);
  }
  InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &item);
}

void AppendSeparator(HMENU menu) {
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_FTYPE;
  item.fType = MFT_SEPARATOR;
  InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &item);
}

}  // namespace

HBITMAP MakeGlyphBitmap(const void* data, std::size_t size) {
  RgbaImage glyph;
  if (!DecodeGlyph(data, size, glyph)) return nullptr;

  void* bits = nullptr;
  OwnedBitmap bitmap = CreateTopDownDib(glyph.Width, glyph.Height, bits);
  if (!bitmap) return nullptr;
  // RGBA to the section's blue, green, red, alpha. A glyph's pixels are either
  // opaque or clear, and a clear one is all zero, so the straight alpha is
  // already premultiplied.
  const std::uint8_t* in = glyph.Rgba.data();
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < glyph.Rgba.size(); i += 4) {
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
    out[i + 3] = in[i + 3];
  }
  GdiFlush();
  return bitmap.Detach();
}

PopupMenu1::PopupMenu1(HINSTANCE instance, const std::vector<MenuItem>& items) {
  for (int i = 0; i < kGlyphCount; ++i) glyphs_[i] = LoadGlyph(instance, kMenuGlyphs[i]);

  menu_.Reset(CreatePopupMenu());
  if (!menu_) return;
  // No item is ever checked: no room for a check mark, the glyph at the left.
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_STYLE;
  info.dwStyle = MNS_NOCHECK;
  SetMenuInfo(menu_.Get(), &info);

  for (const MenuItem& item : items) {
    if (item.separator) {
      AppendSeparator(menu_.Get());
      continue;
    }
    HBITMAP glyph = nullptr;
    for (int i = 0; i < kGlyphCount; ++i) {
      if (item.glyph != nullptr && std::string_view(item.glyph) == kMenuGlyphs[i]) glyph = glyphs_[i].Get();
    }
    AppendItem(menu_.Get(), static_cast<UINT>(item.command), Widen(item.caption), glyph);
  }
}

PopupMenu1::~PopupMenu1() = default;

void PopupMenu1::ScaleGlyphs(HWND owner) {
  // The glyphs grow by whole steps with the monitor's DPI, like the figure,
  // so that they stay crisp; the system scales the captions' font itself.
  const int scale = ScaleForDpi(DpiOfWindow(owner));
  if (scale == scale_) return;
  for (int i = 0; i < kGlyphCount; ++i) scaled_[i] = scale > 1 ? ScaleDibSection(glyphs_[i].Get(), scale) : OwnedBitmap{};
  scale_ = scale;
}

HBITMAP PopupMenu1::Drawn(ULONG_PTR data) const {
  for (int i = 0; i < kGlyphCount; ++i) {
    if (glyphs_[i] && reinterpret_cast<ULONG_PTR>(glyphs_[i].Get()) == data)
      return scaled_[i] ? scaled_[i].Get() : glyphs_[i].Get();
  }
  return nullptr;
}

std::optional<MenuCommand> PopupMenu1::Track(HWND owner, POINT screenPt, const std::vector<MenuItem>& items) {
  if (!menu_) return std::nullopt;
  for (const MenuItem& item : items) {
    if (!item.separator) SetCaption(menu_.Get(), static_cast<UINT>(item.command), Widen(item.caption));
  }
  ScaleGlyphs(owner);

  const bool subclassed = SetWindowSubclass(owner, &PopupMenu1::OwnerSubclass, kSubclassId,
                                            reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  // Without the owner in the foreground the menu would not close on a click elsewhere.
  SetForegroundWindow(owner);
  const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_HORPOSANIMATION;
  const BOOL chosen = TrackPopupMenuEx(menu_.Get(), flags, screenPt.x, screenPt.y, owner, nullptr);
  PostMessageW(owner, WM_NULL, 0, 0);
  if (subclassed) RemoveWindowSubclass(owner, &PopupMenu1::OwnerSubclass, kSubclassId);

  for (const MenuItem& item : items) {
    if (!item.separator && chosen == static_cast<BOOL>(item.command)) return item.command;
  }
  return std::nullopt;
}

bool PopupMenu1::IsGlyph(ULONG_PTR data) const {
  for (const OwnedBitmap& glyph : glyphs_) {
    if (glyph && reinterpret_cast<ULONG_PTR>(glyph.Get()) == data) return true;
  }
  return false;
}

LRESULT CALLBACK PopupMenu1::OwnerSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self) {
  const auto* menu = reinterpret_cast<const PopupMenu1*>(self);
  if (message == WM_MEASUREITEM) {
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (measure != nullptr && measure->CtlType == ODT_MENU && menu->IsGlyph(measure->itemData)) {
      BITMAP bm{};
      GetObjectW(menu->Drawn(measure->itemData), sizeof bm, &bm);
      measure->itemWidth = static_cast<UINT>(bm.bmWidth);
      measure->itemHeight = static_cast<UINT>(bm.bmHeight);
      return TRUE;
    }
  } else if (message == WM_DRAWITEM) {
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (draw != nullptr && draw->CtlType == ODT_MENU && reinterpret_cast<HMENU>(draw->hwndItem) == menu->menu_.Get() &&
        menu->IsGlyph(draw->itemData)) {
      HBITMAP glyph = menu->Drawn(draw->itemData);
      BITMAP bm{};
      GetObjectW(glyph, sizeof bm, &bm);
      if (const OwnedDc source{CreateCompatibleDC(draw->hDC)}) {
        const Selection selected(source.Get(), glyph);
        const RECT& r = draw->rcItem;
        const int x = r.left + (r.right - r.left - bm.bmWidth) / 2;
        const int y = r.top + (r.bottom - r.top - bm.bmHeight) / 2;
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(draw->hDC, x, y, bm.bmWidth, bm.bmHeight, source.Get(), 0, 0, bm.bmWidth, bm.bmHeight,
                      blend);
      }
      return TRUE;
    }
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace murla::win32
