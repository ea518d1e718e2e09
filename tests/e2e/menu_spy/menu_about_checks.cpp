// menu_about_checks.exe: checks of PopupMenu1 and TForm2 from inside one
// process, for what the end-to-end tests cannot reach from outside: the glyph
// decoder on damaged files, the labels' word wrap, the command of each item
// chosen from the keyboard, the owner's subclass removed after the menu,
// missing resources, the About window laid out at the DPI of the monitor it
// shows on (a fake monitor's: Wine gives every monitor the system's DPI), and
// no GDI objects left behind. Run under Wine with a
// display; prints each failure and "passed" at the end; exit code 1 on failure.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/common/checks.h"
#include "win32/about_window.h"
#include "win32/popup_menu.h"
#include "win32/text.h"

using namespace murla::win32;
using murla::MenuCommand;
using murla::MenuItems;

namespace {

std::vector<unsigned char> Resource(const wchar_t* name) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(self, name, MAKEINTRESOURCEW(10));
  if (info == nullptr) return {};
  const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(self, info)));
  return {data, data + SizeofResource(self, info)};
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// --- The glyph decoder ------------------------------------------------------------

std::vector<unsigned char> Mutated(std::vector<unsigned char> v, size_t at, unsigned char value) {
  if (at < v.size()) v[at] = value;
  return v;
}

std::vector<unsigned char> Pixels(HBITMAP bitmap, int width, int height) {
  std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  return px;
}

void GlyphDecoder() {
  const auto good = Resource(L"GLYPH_FADE");
  CHECK(good.size() == 1954, "GLYPH_FADE is %zu bytes", good.size());
  if (good.size() != 1954) return;
  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    bool decodes;
  } cases[] = {
      {"the glyph", good, true},
      {"nothing", {}, false},
      {"headers only", std::vector<unsigned char>(good.begin(), good.begin() + 54), false},
      {"one byte short", std::vector<unsigned char>(good.begin(), good.end() - 1), false},
      {"not BM", Mutated(good, 0, 'X'), false},
      {"8 bits per pixel", Mutated(good, 28, 8), false},
      {"compressed", Mutated(good, 30, 1), false},
      {"width 0x40000019", Mutated(good, 21, 0x40), false},
      {"width 0", Mutated(Mutated(good, 18, 0), 19, 0), false},
      {"pixels past the end", Mutated(good, 13, 0x7f), false},
      {"info header too small", Mutated(good, 14, 12), false},
  };
  for (auto& c : cases) {
    HBITMAP b = MakeGlyphBitmap(c.data.empty() ? nullptr : c.data.data(), c.data.size());
    CHECK((b != nullptr) == c.decodes, "%s", c.name);
    if (b != nullptr) DeleteObject(b);
  }

  // Key colour (the bottom-left pixel) fully transparent, the rest opaque and unchanged.
  HBITMAP a = MakeGlyphBitmap(good.data(), good.size());
  const auto px = Pixels(a, 25, 25);
  const unsigned char* rows = good.data() + 54;
  const unsigned char* key = rows;  // first stored row is the bottom one
  int keyed = 0;
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 25; ++x) {
      const unsigned char* s = rows + (24 - y) * 76 + x * 3;
      const unsigned char* d = px.data() + (y * 25 + x) * 4;
      if (s[0] == key[0] && s[1] == key[1] && s[2] == key[2]) {
        ++keyed;
        CHECK(d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0, "key pixel %d,%d not transparent", x, y);
      } else {
        CHECK(d[0] == s[0] && d[1] == s[1] && d[2] == s[2] && d[3] == 255, "pixel %d,%d changed", x, y);
      }
    }
  }
  CHECK(key[0] == 255 && key[1] == 0 && key[2] == 12, "the key colour is RGB(12, 0, 255)");
  CHECK(keyed > 100 && keyed < 600, "%d key pixels", keyed);

  // A top-down file gives the same picture; its key is still the bottom-left pixel.
  auto topDown = good;
  const int h = -25;
  std::memcpy(topDown.data() + 22, &h, 4);
  for (int y = 0; y < 25; ++y) std::memcpy(topDown.data() + 54 + y * 76, good.data() + 54 + (24 - y) * 76, 76);
  HBITMAP b = MakeGlyphBitmap(topDown.data(), topDown.size());
  CHECK(b != nullptr && Pixels(b, 25, 25) == px, "a top-down file decodes to the same pixels");
  DeleteObject(a);
  if (b != nullptr) DeleteObject(b);
}

// --- The labels' word wrap --------------------------------------------------------

void WordWrap() {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
  HGDIOBJ old = SelectObject(dc, font);
  auto width = [&](const wchar_t* t) {
    SIZE s{};
    GetTextExtentPoint32W(dc, t, static_cast<int>(wcslen(t)), &s);
    return static_cast<int>(s.cx);
  };
  struct Case {
    std::wstring text;
    int width;
    std::vector<std::wstring> lines;
  } cases[] = {
      // The About window's own texts at their labels' widths.
      {L"Имя: Мурла Мяукова          Анимэ: Кот-облако", 121, {L"Имя: Мурла Мяукова", L"Анимэ: Кот-облако"}},
      {L"Автор: Команда Мурлы       Мой email: murla@example.org", 121,
       {L"Автор: Команда Мурлы", L"Мой email:", L"murla@example.org"}},
      {L"Чтобы закрыть программу нажмите Ctrl+Shift+F12 (в фоновом режиме)", 201,
       {L"Чтобы закрыть программу нажмите", L"Ctrl+Shift+F12 (в фоновом режиме)"}},
      {L"Мурла", 121, {L"Мурла"}},
      // The rules.
      {L"", 121, {}},
      {L"aaaa bbbb", width(L"aaaa bbbb"), {L"aaaa bbbb"}},
      {L"aaaa bbbb", width(L"aaaa bbbb") - 1, {L"aaaa", L"bbbb"}},
      {L"aaaa bbbb", width(L"aaaa"), {L"aaaa", L"bbbb"}},
      {L"aa      bb", width(L"aa    "), {L"aa", L"bb"}},
      {L"  aa bb", width(L"  aa bb"), {L"  aa bb"}},
      {L"x          ", width(L"x"), {L"x"}},
      {L"a\r\nb", 121, {L"a", L"b"}},
      {L"a\n\n b", 121, {L"a", L"", L" b"}},
      {L"wwwwwwwwww", width(L"wwww"), {L"wwww", L"wwww", L"ww"}},
      {L"ab", 0, {L"a", L"b"}},
  };
  for (auto& c : cases) {
    const auto got = WrapLabelText(dc, c.text, c.width);
    std::string shown;
    for (const auto& line : got) {
      shown += '[';
      shown += Narrow(line);
      shown += ']';
    }
    CHECK(got == c.lines, "\"%s\" at %d px gives %s", Narrow(c.text).c_str(), c.width, shown.c_str());
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

// --- The menu from inside ---------------------------------------------------------

HMENU g_menu = nullptr;
int g_idle = 0;
const std::vector<WPARAM>* g_keys = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITMENUPOPUP) g_menu = reinterpret_cast<HMENU>(wParam);
  if (message == WM_ENTERIDLE && wParam == MSGF_MENU && ++g_idle == 1 && g_keys != nullptr) {
    const HWND menuWindow = reinterpret_cast<HWND>(lParam);
    for (WPARAM key : *g_keys) {
      PostMessageW(menuWindow, WM_KEYDOWN, key, 0);
      PostMessageW(menuWindow, WM_KEYUP, key, 0xC0000000);
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeOwner(HINSTANCE instance) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"MenuChecksOwner";
  RegisterClassW(&wc);
  // Like the application's hidden tool window.
  return CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"Мурла", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         instance, nullptr);
}

// The menu's commands as numbers; kNone when nothing was chosen.
constexpr int kNone = 0;
constexpr int kN1 = static_cast<int>(MenuCommand::Fading), kN4 = static_cast<int>(MenuCommand::Sounds),
              kN7 = static_cast<int>(MenuCommand::Autostart), kN5 = static_cast<int>(MenuCommand::About),
              kN3 = static_cast<int>(MenuCommand::Close);

int TrackWithKeys(PopupMenu1& menu, HWND owner, const char* n1, const char* n4, const std::vector<WPARAM>& keys) {
  g_menu = nullptr;
  g_idle = 0;
  g_keys = &keys;
  const std::optional<MenuCommand> command = menu.Track(owner, POINT{100, 100}, MenuItems(n1, n4, "Автозапуск выкл"));
  const int chosen = command ? static_cast<int>(*command) : kNone;
  g_keys = nullptr;
  Pump();
  return chosen;
}

std::wstring Caption(HMENU menu, UINT position) {
  wchar_t text[256] = {};
  GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
  return text;
}

HBITMAP GlyphOf(HMENU menu, UINT position) {
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_BITMAP | MIIM_DATA;
  GetMenuItemInfoW(menu, position, TRUE, &item);
  return item.hbmpItem == HBMMENU_CALLBACK ? reinterpret_cast<HBITMAP>(item.dwItemData) : item.hbmpItem;
}

void Menu(HINSTANCE instance, HWND owner) {
  PopupMenu1 menu(instance, MenuItems("", "", ""));
  struct Case {
    const char* n1;
    const char* n4;
    std::vector<WPARAM> keys;
    int chosen;
  } cases[] = {
      {"Прозрачность выкл", "Звуки вкл", {VK_DOWN, VK_RETURN}, kN1},
      {"Прозрачность вкл", "Звуки выкл", {VK_DOWN, VK_DOWN, VK_RETURN}, kN4},
      {"Прозрачность выкл", "Звуки вкл", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, kN7},
      {"Прозрачность выкл", "Звуки выкл", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, kN5},
      {"Прозрачность вкл", "Звуки вкл", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, kN3},
      {"Прозрачность вкл", "Звуки вкл", {VK_ESCAPE}, kNone},
  };
  for (auto& c : cases) {
    const int chosen = TrackWithKeys(menu, owner, c.n1, c.n4, c.keys);
    CHECK(chosen == c.chosen, "%zu keys with %s / %s: command %d", c.keys.size(), c.n1, c.n4, chosen);
    CHECK(g_menu != nullptr && g_idle > 0, "the menu was open");
    if (g_menu == nullptr) continue;
    CHECK(Caption(g_menu, 0) == Widen(c.n1) && Caption(g_menu, 1) == Widen(c.n4), "captions of this showing");
    // After the menu the owner is itself again: the glyph requests are no longer answered.
    MEASUREITEMSTRUCT measure{ODT_MENU, 0, kN1, 0, 0, reinterpret_cast<ULONG_PTR>(GlyphOf(g_menu, 0))};
    CHECK(SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)) == 0 && measure.itemWidth == 0,
          "the owner's subclass is removed after the menu");
  }

  // A program without the glyphs: the same items, without glyphs.
  PopupMenu1 bare(GetModuleHandleW(L"kernel32.dll"), MenuItems("", "", ""));
  const int chosen = TrackWithKeys(bare, owner, "a", "b", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  CHECK(chosen == kN3, "without glyphs: command %d", chosen);
  if (g_menu != nullptr) {
    CHECK(GetMenuItemCount(g_menu) == 7, "without glyphs: %d items", GetMenuItemCount(g_menu));
    for (UINT i : {0u, 1u, 2u, 4u, 6u}) CHECK(GlyphOf(g_menu, i) == nullptr, "without glyphs: item %u has none", i);
  }
}

// --- The About window -------------------------------------------------------------

int AboutWindows() {
  int n = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(h, name, 64);
        if (std::wstring(name) == L"TForm2") ++*reinterpret_cast<int*>(p);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

void About(HINSTANCE instance, HWND owner) {
  HWND h = nullptr;
  {
    TForm2 form(instance, owner);
    h = form.Handle();
    CHECK(IsWindow(h) && !IsWindowVisible(h), "created hidden");
    form.Show(nullptr);
    Pump();
    CHECK((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0, "shown outside the topmost band");
    ShowWindow(h, SW_MINIMIZE);
    form.Show(nullptr);
    Pump();
    CHECK(IsWindowVisible(h) && !IsIconic(h), "the About command brings a minimised window back");
    CHECK((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0, "shown again outside the topmost band");
    SendMessageW(h, WM_CLOSE, 0, 0);
    CHECK(IsWindow(h) && !IsWindowVisible(h), "WM_CLOSE hides");
  }
  CHECK(!IsWindow(h) && AboutWindows() == 0, "the destructor destroys the window");

  // A program without the portrait and the icon: the window all the same.
  TForm2 bare(GetModuleHandleW(L"kernel32.dll"), owner);
  CHECK(bare.Handle() != nullptr, "a window without the resources");
  bare.Show(nullptr);
  UpdateWindow(bare.Handle());
  Pump();
  CHECK(IsWindowVisible(bare.Handle()), "shown without the resources");
}

// --- The About window at its monitor's DPI ----------------------------------------

// What the fake monitors of these checks report, whatever the system's DPI.
UINT g_monitorDpi = 0;
UINT FakeMonitorDpi(POINT) { return g_monitorDpi; }

void AboutDpi(HINSTANCE instance, HWND owner) {
  const UINT systemDpi = []() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
  }();
  struct Case {
    UINT monitorDpi;  // 0: the monitor's DPI cannot be told
    int dpi;          // the DPI the window is laid out at
  } cases[] = {{192, 192}, {144, 144}, {288, 288}, {0, static_cast<int>(systemDpi)}};
  for (const Case& c : cases) {
    g_monitorDpi = c.monitorDpi;
    TForm2 form(instance, owner, &FakeMonitorDpi);
    const HWND h = form.Handle();
    form.Show(nullptr);
    Pump();
    RECT client{}, window{}, button{};
    GetClientRect(h, &client);
    GetWindowRect(h, &window);
    const HWND child = FindWindowExW(h, nullptr, L"Button", nullptr);
    GetWindowRect(child, &button);
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&button), 2);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof font, &font);
    auto at = [&](int pixels) { return MulDiv(pixels, c.dpi, 96); };
    CHECK(client.right == at(213) && client.bottom == at(164), "monitor at %u DPI: client area %ld by %ld, wanted %d by %d",
          c.monitorDpi, client.right, client.bottom, at(213), at(164));
    CHECK(button.left == at(144) && button.top == at(136) && button.right - button.left == at(65) &&
              button.bottom - button.top == at(25),
          "monitor at %u DPI: the button at %ld,%ld-%ld,%ld", c.monitorDpi, button.left, button.top, button.right,
          button.bottom);
    CHECK(font.lfHeight == at(-11), "monitor at %u DPI: the labels' font %ld pixels high", c.monitorDpi, font.lfHeight);
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN) +
                     (std::max)(0, (GetSystemMetrics(SM_CXVIRTUALSCREEN) - static_cast<int>(window.right - window.left)) / 2);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN) +
                    (std::max)(0, (GetSystemMetrics(SM_CYVIRTUALSCREEN) - static_cast<int>(window.bottom - window.top)) / 2);
    CHECK(window.left == left && window.top == top, "monitor at %u DPI: centred at its size: at %ld,%ld, wanted %d,%d",
          c.monitorDpi, window.left, window.top, left, top);

    // Hidden, then shown again where it was left on a monitor whose DPI is now 96.
    SendMessageW(h, WM_CLOSE, 0, 0);
    g_monitorDpi = 96;
    form.Show(nullptr);
    Pump();
    RECT again{}, clientAgain{};
    GetWindowRect(h, &again);
    GetClientRect(h, &clientAgain);
    CHECK(clientAgain.right == 213 && clientAgain.bottom == 164 && again.left == window.left && again.top == window.top,
          "monitor at %u DPI, then 96: client area %ld by %ld at %ld,%ld", c.monitorDpi, clientAgain.right,
          clientAgain.bottom, again.left, again.top);
  }
}

// --- GDI objects ------------------------------------------------------------------

void NoLeaks(HINSTANCE instance, HWND owner) {
  // The objects a menu and a window made are gone with them.
  HMENU menuHandle = nullptr;
  std::vector<HBITMAP> glyphs;
  {
    PopupMenu1 menu(instance, MenuItems("", "", ""));
    TrackWithKeys(menu, owner, "a", "b", {VK_ESCAPE});
    menuHandle = g_menu;
    if (g_menu != nullptr) {
      for (UINT i : {0u, 1u, 2u, 4u, 6u}) glyphs.push_back(GlyphOf(g_menu, i));
    }
    CHECK(glyphs.size() == 5, "the menu was open");
    for (HBITMAP glyph : glyphs) CHECK(GetObjectType(glyph) == OBJ_BITMAP, "a glyph while the menu lives");
  }
  CHECK(!IsMenu(menuHandle), "the menu is destroyed with its object");
  for (HBITMAP glyph : glyphs) CHECK(GetObjectType(glyph) == 0, "a glyph outlives its menu");

  HGDIOBJ font = nullptr;
  {
    TForm2 form(instance, owner);
    HWND button = FindWindowExW(form.Handle(), nullptr, L"Button", nullptr);
    font = reinterpret_cast<HGDIOBJ>(SendMessageW(button, WM_GETFONT, 0, 0));
    CHECK(GetObjectType(font) == OBJ_FONT, "the window's font while it lives");
  }
  CHECK(GetObjectType(font) == 0, "the window's font outlives it");

  // Where the system counts GDI objects (Windows), many menus and windows
  // leave the count as it was.
  const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int i = 0; i < 500; ++i) PopupMenu1 menu(instance, MenuItems("", "", ""));
  for (int i = 0; i < 100; ++i) TForm2 form(instance, owner);
  const DWORD after = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  CHECK(after <= before, "GDI objects %lu before, %lu after", before, after);
}

}  // namespace

int main() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HWND owner = MakeOwner(instance);
  GlyphDecoder();
  WordWrap();
  Menu(instance, owner);
  About(instance, owner);
  AboutDpi(instance, owner);
  NoLeaks(instance, owner);
  DestroyWindow(owner);
  return murla::e2e::ChecksResult();
}
