// menu_spy_hook.dll: a window-procedure hook that the end-to-end tests put
// into MurlaWin.exe (through menu_spy.exe) to read its context menu from the
// inside, where a popup menu can be read. Each time a menu of the hooked
// process goes idle for the first time after it opened, one line of JSON is
// appended to the file named like this DLL with ".log" added:
//
//   {"pid":..,"owner":..,"window":..,"rect":[l,t,r,b],"items":[
//     {"separator":false,"id":1,"type":0,"state":0,"text":"...","rect":[...],
//      "bitmap":"callback"|"none"|"bitmap","glyph":{"width":25,"height":25,
//      "bits":32,"bgra":"hex, rows top-down"}|null}, ...]}
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/common/json_out.h"

namespace {

using namespace murla::e2e;

HMODULE g_module = nullptr;
HMENU g_menu = nullptr;
bool g_reported = false;

// The pixels of a bitmap as 32-bit BGRA rows, top-down, in hexadecimal.
std::string Glyph(HBITMAP bitmap) {
  BITMAP bm{};
  if (bitmap == nullptr || GetObjectType(bitmap) != OBJ_BITMAP || !GetObjectW(bitmap, sizeof bm, &bm)) return "null";
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidth > 256 || bm.bmHeight > 256) return "null";
  std::vector<unsigned char> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight * 4);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = -bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (rows != bm.bmHeight) return "null";
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(pixels.size() * 2);
  for (unsigned char b : pixels) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return "{\"width\":" + Num(bm.bmWidth) + ",\"height\":" + Num(bm.bmHeight) + ",\"bits\":" + Num(bm.bmBitsPixel) +
         ",\"bgra\":\"" + hex + "\"}";
}

void Report(HWND owner, HWND menuWindow, HMENU menu) {
  std::string line = "{\"pid\":" + Num(GetCurrentProcessId()) + ",\"owner\":" + Handle(owner) +
                     ",\"window\":" + Handle(menuWindow);
  RECT r{};
  GetWindowRect(menuWindow, &r);
  line += ",\"rect\":" + Rect(r) + ",\"items\":[";
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_BITMAP | MIIM_DATA | MIIM_STRING | MIIM_CHECKMARKS;
    item.dwTypeData = text;
    item.cch = 511;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    RECT itemRect{};
    GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &itemRect);
    std::string bitmapKind = "none";
    HBITMAP glyph = nullptr;
    if (item.hbmpItem == HBMMENU_CALLBACK) {
      bitmapKind = "callback";
      glyph = reinterpret_cast<HBITMAP>(item.dwItemData);
    } else if (item.hbmpItem != nullptr) {
      bitmapKind = "bitmap";
      glyph = item.hbmpItem;
    }
    if (i > 0) line += ",";
    line += "{\"separator\":" + std::string((item.fType & MFT_SEPARATOR) ? "true" : "false") +
            ",\"id\":" + Num(item.wID) + ",\"type\":" + Num(item.fType) + ",\"state\":" + Num(item.fState) +
            ",\"text\":" + Json(Narrow(text)) + ",\"rect\":" + Rect(itemRect) + ",\"bitmap\":" + Json(bitmapKind) +
            ",\"checkmarks\":" + std::string(item.hbmpChecked || item.hbmpUnchecked ? "true" : "false") +
            ",\"glyph\":" + Glyph(glyph) + "}";
  }
  line += "]}\n";

  wchar_t path[MAX_PATH + 8] = {};
  GetModuleFileNameW(g_module, path, MAX_PATH);
  std::wstring logPath = std::wstring(path) + L".log";
  HANDLE file = CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK MenuSpyCallWndProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && lParam != 0) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (message->message == WM_INITMENUPOPUP) {
      g_menu = reinterpret_cast<HMENU>(message->wParam);
      g_reported = false;
    } else if (message->message == WM_ENTERIDLE && message->wParam == MSGF_MENU && g_menu != nullptr &&
               !g_reported) {
      g_reported = true;
      Report(message->hwnd, reinterpret_cast<HWND>(message->lParam), g_menu);
    } else if (message->message == WM_UNINITMENUPOPUP) {
      g_menu = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
