// murla_probe: looks at and drives the desktop from inside Wine for the
// end-to-end tests. It reads one command per line from standard input and
// answers each with one line of JSON on standard output. The commands that
// the X11 window helper answers too have the same names, arguments and
// replies (tests/harness/README.md); rectangles are [left, top, right,
// bottom] in screen coordinates, a window's "rect" is its whole window (its
// frame) and its "client" the client area.
//
// Shared with the X11 window helper:
//   window X Y W H TITLE [OPTION...]  opens a window (a perch) whose frame's
//                               top left is X,Y and whose client is W by H;
//                               TITLE with '_' for blanks; OPTION undecorated
//                               (a pop-up), fixed (no sizing border),
//                               maximized, minimized. Shown and activated.
//   geometry ID                 a window's rect, client, visibility (and its
//                               children's rectangles in its client)
//   move ID X Y                 moves a window (no size, Z-order, activation)
//   move_wait ID X Y MX MY MS   moves the window and times how long the
//                               mascot takes to reach (MX,MY)
//   activate ID                 makes the window the foreground window
//   iconify ID | close ID | destroy ID
//   fullscreen ID 1|0           makes the window a pop-up over its monitor in
//                               the foreground, or gives its frame back
//   clicks ID                   the button presses the window got since last
//                               asked: [button, x, y]
//   mascot                      the mascot window's state, or {"found":false}
//   wait_mascot MS              waits up to MS for the mascot to be shown
//   wait_pos X Y MS             waits up to MS for the mascot to reach (X,Y)
//   stays X Y MS                whether the mascot stays at (X,Y) for MS
//   wait_gone MS                waits up to MS for the mascot to go away
//   above ID                    whether the mascot lies above the window
//   active                      the foreground window
//   focus                       the window with the keyboard focus, and
//                               whether it is or lies in the mascot
//   cursor X Y                  puts the cursor at (X, Y)
//   keys down|up KEY...         key events through SendInput (ctrl shift f12 a)
//   sleep MS                    handles messages for MS
//   quit
// Windows only:
//   glide ID DX DY N MS          moves a window N times by (DX, DY), MS
//                               apart, as a drag does; answers when done
//   raise ID                    puts a window at the top of the windows that
//                               are not always on top, not activated
//   topmost ID                  puts a window at the top of the always-on-top
//                               band (not activated)
//   resources PATH              the RCDATA, icon and manifest resources of PATH
//   version PATH                the version block of PATH
//   decode NAME PATH            the frame NAME of PATH's RCDATA, decoded as the
//                               program decodes it: size, RGBA bytes in hex and
//                               the decode time
//   monitors                    the monitors' rectangles and the virtual screen
//   dpi ID                      the window's DPI awareness (0 unaware, 1 system,
//                               2 per monitor, -1 unknown) and its DPI
//   zorder                      the windows below the mascot, top first
//   watch MS                    watches every window of other processes for
//                               MS (or until the mascot has been shown for a
//                               second), polling every millisecond and on
//                               each window event, and reports those that
//                               the taskbar or the task switcher would list;
//                               answers {"watching":...} first, once ready
//   box MS                      waits up to MS for a message box of the
//                               mascot's process: caption, texts, buttons
//   box_ok                      presses the OK button of that box
// The engine's picture type first: <windows.h> defines an RGB macro.
#include "engine/picture.h"

#include <windows.h>
#include <objbase.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <array>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win32/png_decoder.h"
#include "e2e/common/command_input.h"
#include "e2e/common/json_out.h"

namespace {

using namespace murla::e2e;

// --- Text -----------------------------------------------------------------

std::string ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return Narrow(name);
}

std::string TitleOf(HWND window) {
  wchar_t title[512] = {};
  GetWindowTextW(window, title, 512);
  return Narrow(title);
}

// --- The mascot ---------------------------------------------------------------

HWND FindMascot() { return FindWindowW(L"TForm1", L"Мурла"); }

struct WindowsOfProcess {
  DWORD pid;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
  auto* list = reinterpret_cast<WindowsOfProcess*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == list->pid) list->windows.push_back(window);
  return TRUE;
}

std::string MascotJson(HWND mascot) {
  if (mascot == nullptr) return "{\"found\":false}";
  RECT rect{}, client{};
  GetWindowRect(mascot, &rect);
  GetClientRect(mascot, &client);
  const LONG style = GetWindowLongW(mascot, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(mascot, GWL_EXSTYLE);
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  const BOOL layeredOk = GetLayeredWindowAttributes(mascot, &key, &alpha, &flags);
  const HWND owner = GetWindow(mascot, GW_OWNER);
  DWORD pid = 0;
  GetWindowThreadProcessId(mascot, &pid);

  // Every top-level window of the mascot's process, and which of them the
  // taskbar or the task switcher would list: shown, not a tool window, and
  // unowned or marked WS_EX_APPWINDOW.
  WindowsOfProcess list{pid, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&list));
  std::string windows = "[";
  int taskbar = 0;
  for (HWND w : list.windows) {
    const LONG ex = GetWindowLongW(w, GWL_EXSTYLE);
    const HWND o = GetWindow(w, GW_OWNER);
    const bool visible = IsWindowVisible(w) != 0;
    const bool listed = visible && !(ex & WS_EX_TOOLWINDOW) && (o == nullptr || (ex & WS_EX_APPWINDOW));
    if (listed) ++taskbar;
    if (windows.size() > 1) windows += ",";
    windows += Format("{\"hwnd\":%s,\"class\":%s,\"visible\":%s,\"owner\":%s,\"exstyle\":%ld,\"listed\":%s}",
                      Handle(w).c_str(), Json(ClassOf(w)).c_str(), visible ? "true" : "false",
                      Handle(o).c_str(), ex, listed ? "true" : "false");
  }
  windows += "]";

  // The window right below the mascot in the Z-order.
  const HWND next = GetWindow(mascot, GW_HWNDNEXT);

  std::string ownerJson = "null";
  if (owner != nullptr) {
    ownerJson = Format("{\"hwnd\":%s,\"class\":%s,\"title\":%s,\"exstyle\":%ld,\"style\":%ld,\"visible\":%s,"
                       "\"owner\":%s}",
                       Handle(owner).c_str(), Json(ClassOf(owner)).c_str(), Json(TitleOf(owner)).c_str(),
                       GetWindowLongW(owner, GWL_EXSTYLE), GetWindowLongW(owner, GWL_STYLE),
                       IsWindowVisible(owner) ? "true" : "false", Handle(GetWindow(owner, GW_OWNER)).c_str());
  }
  // The constant alpha while it is in use, else opaque.
  const unsigned opacity = layeredOk && (flags & LWA_ALPHA) ? alpha : 255u;
  MapWindowPoints(mascot, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return Format(
      "{\"found\":true,\"id\":%s,\"pid\":%lu,\"class\":%s,\"title\":%s,\"rect\":%s,\"client\":%s,"
      "\"opacity\":%u,\"style\":%ld,\"exstyle\":%ld,\"viewable\":%s,\"enabled\":%s,\"foreground\":%s,"
      "\"layered\":{\"ok\":%s,\"key\":%lu,\"alpha\":%u,\"flags\":%lu},"
      "\"owner\":%s,\"next\":%s,\"taskbar\":%d,\"windows\":%s}",
      Handle(mascot).c_str(), static_cast<unsigned long>(pid), Json(ClassOf(mascot)).c_str(),
      Json(TitleOf(mascot)).c_str(), Rect(rect).c_str(), Rect(client).c_str(), opacity, style, exStyle,
      IsWindowVisible(mascot) ? "true" : "false", IsWindowEnabled(mascot) ? "true" : "false",
      GetForegroundWindow() == mascot ? "true" : "false", layeredOk ? "true" : "false",
      static_cast<unsigned long>(key), static_cast<unsigned>(alpha), static_cast<unsigned long>(flags),
      ownerJson.c_str(), Handle(next).c_str(), taskbar, windows.c_str());
}

// --- Perch windows ----------------------------------------------------------------

// The button presses each window of the probe got since last asked: button
// (1 left, 2 middle, 3 right), screen x, screen y.
using Clicks = std::vector<std::array<long, 3>>;
std::map<HWND, Clicks>& ClicksOf() {
  static std::map<HWND, Clicks> clicks;
  return clicks;
}

LRESULT CALLBACK PerchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN) {
    POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(window, &p);
    const long button = message == WM_LBUTTONDOWN ? 1 : message == WM_MBUTTONDOWN ? 2 : 3;
    ClicksOf()[window].push_back({button, p.x, p.y});
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(RGB(0x30, 0x70, 0xB0));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_GETMINMAXINFO) {  // as narrow as a test asks, below the system's least width
    reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{1, 1};
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The name of a window class drawn and answering like a perch window,
// registered on first use.
const wchar_t* PerchClass(const wchar_t* name) {
  WNDCLASSW wc{};
  if (!GetClassInfoW(GetModuleHandleW(nullptr), name, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = PerchProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    RegisterClassW(&wc);
  }
  return name;
}

struct PerchOptions {
  bool undecorated = false, fixed = false, maximized = false, minimized = false;
};

// A window whose frame's top left is at (left, top) and whose client is
// width by height, shown and activated like a window the user opens.
HWND MakePerch(int left, int top, int width, int height, const std::wstring& title, const PerchOptions& options) {
  DWORD style = options.undecorated ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  if (options.fixed) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  HWND window = CreateWindowExW(0, PerchClass(L"MurlaTestPerch"), title.c_str(), style, left, top,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return nullptr;
  ShowWindow(window, options.maximized ? SW_SHOWMAXIMIZED : options.minimized ? SW_SHOWMINIMIZED : SW_SHOW);
  UpdateWindow(window);
  return window;
}

// A window made full screen and what it was before: style and place.
struct Windowed {
  LONG style;
  RECT rect;
};
std::map<HWND, Windowed>& FullScreened() {
  static std::map<HWND, Windowed> windows;
  return windows;
}

// Makes the window a pop-up over its whole monitor, like a game or a slide
// show, in the foreground; or gives it its frame and place back.
void SetFullScreen(HWND window, bool on) {
  auto& saved = FullScreened();
  if (on && !saved.count(window)) {
    Windowed before{GetWindowLongW(window, GWL_STYLE), {}};
    GetWindowRect(window, &before.rect);
    saved[window] = before;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT& r = info.rcMonitor;
    SetWindowLongW(window, GWL_STYLE, (before.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
  } else if (!on && saved.count(window)) {
    const Windowed before = saved[window];
    saved.erase(window);
    SetWindowLongW(window, GWL_STYLE, before.style);
    const RECT& r = before.rect;
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// A window's place and state, as the commands that make or change one answer.
std::string GeometryJson(HWND window) {
  RECT r{}, client{};
  const bool ok = window != nullptr && GetWindowRect(window, &r) && GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return Format("{\"ok\":%s,\"id\":%s,\"viewable\":%s,\"rect\":%s,\"client\":%s,\"style\":%ld}",
                ok ? "true" : "false", Handle(window).c_str(), ok && IsWindowVisible(window) ? "true" : "false",
                Rect(r).c_str(), Rect(client).c_str(), ok ? GetWindowLongW(window, GWL_STYLE) : 0L);
}

// The window with the keyboard focus: the focus of the foreground thread.
HWND KeyboardFocus() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(0, &info) ? info.hwndFocus : nullptr;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
  auto* list = reinterpret_cast<std::string*>(param);
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  if (list->size() > 1) *list += ",";
  *list += Format("{\"class\":%s,\"rect\":%s}", Json(ClassOf(child)).c_str(), Rect(r).c_str());
  return TRUE;
}

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM param) {
  auto* list = reinterpret_cast<std::string*>(param);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  if (list->size() > 1) *list += ",";
  *list += Rect(info.rcMonitor);
  return TRUE;
}

// --- Keys ---------------------------------------------------------------------------

WORD KeyCode(const std::string& name) {
  if (name == "ctrl") return VK_CONTROL;
  if (name == "shift") return VK_SHIFT;
  if (name == "f12") return VK_F12;
  if (name == "a") return 'A';
  return 0;
}

bool SendKey(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return SendInput(1, &input, sizeof input) == 1;
}

// --- Resources of a file ---------------------------------------------------------------

struct ResourceList {
  HMODULE module;
  std::string json;
};

BOOL CALLBACK CollectLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  auto* list = reinterpret_cast<ResourceList*>(param);
  HRSRC info = FindResourceExW(module, type, name, language);
  const DWORD size = info ? SizeofResource(module, info) : 0;
  std::string nameText = IS_INTRESOURCE(name) ? Format("#%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)))
                                              : Narrow(name);
  if (list->json.size() > 1) list->json += ",";
  list->json += Format("{\"type\":%u,\"name\":%s,\"lang\":%u,\"size\":%lu}",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(type)), Json(nameText).c_str(), language,
                       static_cast<unsigned long>(size));
  return TRUE;
}

BOOL CALLBACK CollectName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  EnumResourceLanguagesW(module, type, name, CollectLanguage, param);
  return TRUE;
}

std::string ResourcesJson(const std::wstring& path) {
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return Format("{\"ok\":false,\"error\":%lu}", GetLastError());
  ResourceList list{module, "["};
  for (WORD type : {WORD(10) /*RCDATA*/, WORD(14) /*GROUP_ICON*/, WORD(24) /*MANIFEST*/, WORD(16) /*VERSION*/})
    EnumResourceNamesW(module, MAKEINTRESOURCEW(type), CollectName, reinterpret_cast<LONG_PTR>(&list));
  list.json += "]";
  // The manifest's text, for its dependency.
  std::string manifest;
  if (HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    HGLOBAL data = LoadResource(module, info);
    manifest.assign(static_cast<const char*>(LockResource(data)), SizeofResource(module, info));
  }
  FreeLibrary(module);
  return Format("{\"ok\":true,\"resources\":%s,\"manifest\":%s}", list.json.c_str(), Json(manifest).c_str());
}

std::string VersionJson(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return "{\"ok\":false}";
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return "{\"ok\":false}";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  std::string json = "{\"ok\":true";
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed) {
    json += Format(",\"file\":[%u,%u,%u,%u],\"product\":[%u,%u,%u,%u],\"os\":%lu,\"type\":%lu,\"flags\":%lu",
                   HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                   LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
                   LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                   LOWORD(fixed->dwProductVersionLS), fixed->dwFileOS, fixed->dwFileType,
                   fixed->dwFileFlags & fixed->dwFileFlagsMask);
  }
  struct Translation {
    WORD language, codePage;
  }* translations = nullptr;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &len)) {
    json += ",\"translations\":[";
    for (UINT i = 0; i < len / sizeof(Translation); ++i)
      json += Format("%s[%u,%u]", i ? "," : "", translations[i].language, translations[i].codePage);
    json += "]";
    if (len >= sizeof(Translation)) {
      json += ",\"strings\":{";
      const wchar_t* names[] = {L"CompanyName",    L"FileDescription", L"FileVersion",     L"InternalName",
                                L"LegalCopyright", L"LegalTrademarks", L"OriginalFilename", L"ProductName",
                                L"ProductVersion"};
      bool first = true;
      for (const wchar_t* name : names) {
        wchar_t query[128];
        std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
                      translations[0].codePage, name);
        wchar_t* value = nullptr;
        UINT valueLen = 0;
        if (VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &valueLen)) {
          std::wstring text = valueLen ? std::wstring(value, wcsnlen(value, valueLen)) : std::wstring();
          json += Format("%s%s:%s", first ? "" : ",", Json(Narrow(name)).c_str(), Json(Narrow(text)).c_str());
          first = false;
        }
      }
      json += "}";
    }
  }
  return json + "}";
}

// --- Watching windows as they appear ------------------------------------------------

// Whether the taskbar and the task switcher list a window: shown, not a tool
// window, and unowned or marked WS_EX_APPWINDOW.
bool Listed(HWND window) {
  if (!IsWindowVisible(window)) return false;
  const LONG ex = GetWindowLongW(window, GWL_EXSTYLE);
  if (ex & WS_EX_TOOLWINDOW) return false;
  return GetWindow(window, GW_OWNER) == nullptr || (ex & WS_EX_APPWINDOW);
}

struct Watch {
  std::vector<std::string> listed;  // windows of other processes seen listed
  int creates = 0;                  // windows other processes created
};
Watch* watch = nullptr;

void Note(HWND window) {
  if (watch == nullptr || window == nullptr || GetAncestor(window, GA_ROOT) != window) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == GetCurrentProcessId()) return;
  if (!Listed(window)) return;
  const std::string entry = ClassOf(window) + "|" + TitleOf(window);
  for (const auto& seen : watch->listed)
    if (seen == entry) return;
  watch->listed.push_back(entry);
}

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (object != OBJID_WINDOW || child != CHILDID_SELF || window == nullptr) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (watch != nullptr && pid != GetCurrentProcessId() && event == EVENT_OBJECT_CREATE) ++watch->creates;
  Note(window);
}

BOOL CALLBACK NoteWindow(HWND window, LPARAM) {
  Note(window);
  return TRUE;
}

std::string WatchJson(double ms) {
  Watch seen;
  watch = &seen;
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_HIDE, nullptr, OnWinEvent, 0, 0,
                                       WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  Answer(Format("{\"watching\":%s}", hook ? "true" : "false"));  // the caller may start the program now
  const double start = NowMs();
  double mascotSince = -1;
  while (NowMs() - start < ms) {
    EnumWindows(NoteWindow, 0);  // also catches what the events miss
    Pump();
    const HWND mascot = FindMascot();
    if (mascot != nullptr && IsWindowVisible(mascot)) {
      if (mascotSince < 0) mascotSince = NowMs();
      if (NowMs() - mascotSince > 1000) break;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  if (hook) UnhookWinEvent(hook);
  watch = nullptr;
  std::string list = "[";
  for (const auto& entry : seen.listed) {
    if (list.size() > 1) list += ",";
    list += Json(entry);
  }
  list += "]";
  return Format("{\"hooked\":%s,\"creates\":%d,\"mascot\":%s,\"listed\":%s}", hook ? "true" : "false", seen.creates,
                mascotSince >= 0 ? "true" : "false", list.c_str());
}

// --- Decoding frames as the program does -------------------------------------------

std::string DecodeJson(const std::string& name, const std::wstring& path) {
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return Format("{\"ok\":false,\"error\":%lu}", GetLastError());
  std::string json = "{\"ok\":false}";
  if (HRSRC info = FindResourceW(module, Widen(name).c_str(), MAKEINTRESOURCEW(10))) {
    HGLOBAL data = LoadResource(module, info);
    murla::RgbaImage image;
    static murla::win32::PngDecoder decoder;  // kept, as the program keeps its own
    const double start = NowMs();
    const bool ok = decoder.Decode(LockResource(data), SizeofResource(module, info), image);
    const double took = NowMs() - start;
    std::string hex;
    hex.reserve(image.Rgba.size() * 2);
    static const char digits[] = "0123456789abcdef";
    for (std::uint8_t b : image.Rgba) {
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    json = Format("{\"ok\":%s,\"width\":%d,\"height\":%d,\"ms\":%.3f,\"rgba\":\"", ok ? "true" : "false",
                  image.Width, image.Height, took) + hex + "\"}";
  }
  FreeLibrary(module);
  return json;
}

// --- Message boxes of the program ----------------------------------------------------

struct BoxSearch {
  DWORD pid;
  HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->pid && IsWindowVisible(window) && ClassOf(window) == "#32770") {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindMascotBox() {
  const HWND mascot = FindMascot();
  if (mascot == nullptr) return nullptr;
  BoxSearch search{0, nullptr};
  GetWindowThreadProcessId(mascot, &search.pid);
  EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
  return search.box;
}

struct BoxParts {
  std::string statics, buttons;
  HWND ok = nullptr;
  int icons = 0;
};

BOOL CALLBACK CollectBoxPart(HWND child, LPARAM param) {
  auto* parts = reinterpret_cast<BoxParts*>(param);
  const std::string cls = ClassOf(child);
  if (!IsWindowVisible(child)) return TRUE;
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  if (cls == "Static") {
    if ((style & SS_TYPEMASK) == SS_ICON) {
      ++parts->icons;
    } else {
      if (parts->statics.size() > 1) parts->statics += ",";
      parts->statics += Json(TitleOf(child));
    }
  } else if (cls == "Button") {
    if (parts->buttons.size() > 1) parts->buttons += ",";
    parts->buttons += Json(TitleOf(child));
    if (GetDlgCtrlID(child) == IDOK) parts->ok = child;
  }
  return TRUE;
}

std::string BoxJson(HWND box) {
  if (box == nullptr) return "{\"found\":false}";
  BoxParts parts;
  parts.statics = "[";
  parts.buttons = "[";
  EnumChildWindows(box, CollectBoxPart, reinterpret_cast<LPARAM>(&parts));
  parts.statics += "]";
  parts.buttons += "]";
  return Format("{\"found\":true,\"title\":%s,\"texts\":%s,\"buttons\":%s,\"icons\":%d,\"owner\":%s}",
                Json(TitleOf(box)).c_str(), parts.statics.c_str(), parts.buttons.c_str(), parts.icons,
                Handle(GetWindow(box, GW_OWNER)).c_str());
}

// --- Commands ---------------------------------------------------------------------------

// A window given by its handle's number.
HWND ReadWindow(std::istream& in) {
  unsigned long long handle = 0;
  in >> handle;
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

std::string Run(const std::string& line, bool& quit) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command.empty()) return "{\"error\":\"empty\"}";
  if (command == "quit") {
    quit = true;
    return "{\"ok\":true}";
  }
  if (command == "mascot") return MascotJson(FindMascot());
  if (command == "wait_mascot") {
    double ms = 0;
    in >> ms;
    const double end = NowMs() + ms;
    HWND mascot = nullptr;
    while ((mascot = FindMascot()) == nullptr || !IsWindowVisible(mascot)) {
      if (NowMs() > end) break;
      PumpFor(20);
    }
    return MascotJson(mascot);
  }
  if (command == "window") {
    int l = 0, t = 0, w = 0, h = 0;
    std::string title, option;
    in >> l >> t >> w >> h >> title;
    if (!in) return "{\"ok\":false,\"error\":\"usage: window X Y W H TITLE [OPTION...]\"}";
    for (char& ch : title)
      if (ch == '_') ch = ' ';
    PerchOptions options;
    while (in >> option) {
      if (option == "undecorated") options.undecorated = true;
      else if (option == "fixed") options.fixed = true;
      else if (option == "maximized") options.maximized = true;
      else if (option == "minimized") options.minimized = true;
      else return "{\"ok\":false,\"error\":" + Json("unknown option " + option) + "}";
    }
    HWND window = MakePerch(l, t, w, h, Widen(title), options);
    PumpFor(50);
    return GeometryJson(window);
  }
  if (command == "geometry") {
    HWND window = ReadWindow(in);
    std::string children = "[";
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    children += "]";
    std::string json = GeometryJson(window);
    json.pop_back();
    return json + ",\"children\":" + children + "}";
  }
  if (command == "move") {
    HWND window = ReadWindow(in);
    int l = 0, t = 0;
    in >> l >> t;
    const BOOL ok = SetWindowPos(window, nullptr, l, t, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    RECT r{};
    GetWindowRect(window, &r);
    return Format("{\"ok\":%s,\"rect\":%s}", ok ? "true" : "false", Rect(r).c_str());
  }
  if (command == "glide") {
    HWND window = ReadWindow(in);
    int dx = 0, dy = 0, n = 0, ms = 0;
    in >> dx >> dy >> n >> ms;
    bool ok = IsWindow(window) != FALSE;
    for (int i = 0; ok && i < n; ++i) {
      RECT r{};
      ok = GetWindowRect(window, &r) &&
           SetWindowPos(window, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      PumpFor(ms);
    }
    return Format("{\"ok\":%s}", ok ? "true" : "false");
  }
  if (command == "raise") {
    HWND window = ReadWindow(in);
    const BOOL ok = SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(20);
    return Format("{\"ok\":%s}", ok ? "true" : "false");
  }
  if (command == "topmost") {
    HWND window = ReadWindow(in);
    const BOOL ok = SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(20);
    const bool topmost = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    return Format("{\"ok\":%s,\"topmost\":%s}", ok ? "true" : "false", topmost ? "true" : "false");
  }
  if (command == "wait_pos" || command == "move_wait" || command == "stays") {
    HWND window = nullptr;
    int pl = 0, pt = 0;
    if (command == "move_wait") {
      window = ReadWindow(in);
      in >> pl >> pt;
    }
    long l = 0, t = 0;
    double ms = 0;
    in >> l >> t >> ms;
    if (command == "move_wait") SetWindowPos(window, nullptr, pl, pt, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Timed from the moment the perch stands at its new place. The mascot is
    // looked at every quarter of a millisecond: every look is a call to the
    // Wine server, which the program under test needs as well. `stays`
    // watches until the mascot leaves the place or the time is up.
    const bool staying = command == "stays";
    const double start = NowMs();
    HWND mascot = FindMascot();
    RECT seen{};
    bool found = false, there = false;
    for (;;) {
      if (mascot == nullptr || !IsWindow(mascot)) mascot = FindMascot();
      found = mascot != nullptr && GetWindowRect(mascot, &seen);
      there = found && seen.left == l && seen.top == t;
      if (there != staying || NowMs() - start >= ms) break;
      Pump();
      const double next = NowMs() + 0.25;
      while (NowMs() < next) SwitchToThread();
    }
    const double took = NowMs() - start;
    return Format("{\"ok\":%s,\"found\":%s,\"ms\":%.3f,\"rect\":%s}", there ? "true" : "false",
                  found ? "true" : "false", took, Rect(seen).c_str());
  }
  if (command == "clicks") {
    HWND window = ReadWindow(in);
    PumpFor(200);  // let a click that is on its way arrive
    std::string list = "[";
    for (const auto& c : ClicksOf()[window])
      list += Format("%s[%ld,%ld,%ld]", list.size() > 1 ? "," : "", c[0], c[1], c[2]);
    ClicksOf()[window].clear();
    return Format("{\"ok\":%s,\"clicks\":%s]}", IsWindow(window) ? "true" : "false", list.c_str());
  }
  if (command == "cursor") {
    int x = 0, y = 0;
    in >> x >> y;
    const BOOL ok = SetCursorPos(x, y);
    Pump();
    POINT p{};
    GetCursorPos(&p);
    return Format("{\"ok\":%s,\"pos\":[%ld,%ld]}", ok ? "true" : "false", p.x, p.y);
  }
  if (command == "activate") {
    HWND window = ReadWindow(in);
    SetForegroundWindow(window);
    SetFocus(window);
    const double end = NowMs() + 5000;
    while (GetForegroundWindow() != window && NowMs() < end) PumpFor(10);
    PumpFor(100);
    return Format("{\"ok\":%s,\"active\":%s}", GetForegroundWindow() == window ? "true" : "false",
                  Handle(GetForegroundWindow()).c_str());
  }
  if (command == "active") return Format("{\"active\":%s}", Handle(GetForegroundWindow()).c_str());
  if (command == "focus") {
    const HWND focus = KeyboardFocus(), mascot = FindMascot();
    const bool inMascot = mascot != nullptr && focus != nullptr && (focus == mascot || IsChild(mascot, focus));
    return Format("{\"focus\":%s,\"in_mascot\":%s}", Handle(focus).c_str(), inMascot ? "true" : "false");
  }
  if (command == "iconify" || command == "close") {
    HWND window = ReadWindow(in);
    BOOL ok = IsWindow(window);
    if (command == "iconify") ShowWindow(window, SW_MINIMIZE);
    else ok = PostMessageW(window, WM_CLOSE, 0, 0);
    PumpFor(20);
    return Format("{\"ok\":%s}", ok ? "true" : "false");
  }
  if (command == "keys") {
    std::string direction, key;
    in >> direction;
    bool ok = direction == "down" || direction == "up";
    while (ok && in >> key) {
      const WORD vk = KeyCode(key);
      ok = vk != 0 && SendKey(vk, direction == "up");
    }
    Pump();
    return Format("{\"ok\":%s}", ok ? "true" : "false");
  }
  if (command == "wait_gone") {
    double ms = 0;
    in >> ms;
    const double end = NowMs() + ms;
    auto gone = [] {
      const HWND mascot = FindMascot();
      return mascot == nullptr || !IsWindowVisible(mascot);
    };
    while (!gone() && NowMs() < end) PumpFor(20);
    return Format("{\"gone\":%s}", gone() ? "true" : "false");
  }
  if (command == "box") {
    double ms = 0;
    in >> ms;
    const double end = NowMs() + ms;
    HWND box = nullptr;
    while ((box = FindMascotBox()) == nullptr && NowMs() < end) PumpFor(10);
    return BoxJson(box);
  }
  if (command == "box_ok") {
    HWND box = FindMascotBox();
    if (box == nullptr) return "{\"ok\":false}";
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    const double end = NowMs() + 5000;
    while (IsWindow(box) && IsWindowVisible(box) && NowMs() < end) PumpFor(5);
    return Format("{\"ok\":%s}", IsWindow(box) && IsWindowVisible(box) ? "false" : "true");
  }
  if (command == "decode") {
    std::string name, path;
    in >> name;
    std::getline(in, path);
    if (!path.empty() && path[0] == ' ') path.erase(0, 1);
    return DecodeJson(name, Widen(path));
  }
  if (command == "resources" || command == "version") {
    std::string path;
    std::getline(in, path);
    if (!path.empty() && path[0] == ' ') path.erase(0, 1);
    return command == "resources" ? ResourcesJson(Widen(path)) : VersionJson(Widen(path));
  }
  if (command == "watch") {
    double ms = 0;
    in >> ms;
    return WatchJson(ms);
  }
  if (command == "zorder") {
    std::string list = "[";
    int steps = 0;
    for (HWND h = GetWindow(FindMascot(), GW_HWNDNEXT); h != nullptr && steps < 200; h = GetWindow(h, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(h, &r);
      if (steps++) list += ",";
      list += Format("{\"class\":%s,\"visible\":%s,\"style\":%ld,\"rect\":%s}", Json(ClassOf(h)).c_str(),
                     IsWindowVisible(h) ? "true" : "false", GetWindowLongW(h, GWL_STYLE), Rect(r).c_str());
    }
    return list + "]";
  }
  if (command == "above") {
    const HWND target = ReadWindow(in);
    int steps = 0;
    bool found = false;
    for (HWND h = FindMascot(); h != nullptr && steps < 10000; ++steps) {
      h = GetWindow(h, GW_HWNDNEXT);
      if (h == target) {
        found = true;
        break;
      }
    }
    return Format("{\"ok\":%s}", found ? "true" : "false");
  }
  if (command == "fullscreen") {
    HWND window = ReadWindow(in);
    int on = 0;
    in >> on;
    SetFullScreen(window, on != 0);
    PumpFor(50);
    return GeometryJson(window);
  }
  if (command == "destroy") {
    HWND window = ReadWindow(in);
    const BOOL ok = DestroyWindow(window);
    ClicksOf().erase(window);
    FullScreened().erase(window);
    PumpFor(20);
    return Format("{\"ok\":%s,\"foreground\":%s}", ok ? "true" : "false", Handle(GetForegroundWindow()).c_str());
  }
  if (command == "dpi") {
    HWND window = ReadWindow(in);
    using ContextOf = HANDLE(WINAPI*)(HWND);
    using AwarenessOf = int(WINAPI*)(HANDLE);
    using DpiOf = UINT(WINAPI*)(HWND);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto contextOf = reinterpret_cast<ContextOf>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    const auto awarenessOf = reinterpret_cast<AwarenessOf>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    const auto dpiOf = reinterpret_cast<DpiOf>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    const int awareness = contextOf && awarenessOf ? awarenessOf(contextOf(window)) : -1;
    return Format("{\"awareness\":%d,\"dpi\":%u}", awareness, dpiOf ? dpiOf(window) : 0u);
  }
  if (command == "monitors") {
    std::string list = "[";
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&list));
    list += "]";
    return Format("{\"monitors\":%s,\"virtual\":[%d,%d,%d,%d]}", list.c_str(), GetSystemMetrics(SM_XVIRTUALSCREEN),
                  GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  GetSystemMetrics(SM_CYVIRTUALSCREEN));
  }
  if (command == "sleep") {
    double ms = 0;
    in >> ms;
    PumpFor(ms);
    return "{\"ok\":true}";
  }
  return "{\"error\":" + Json("unknown command " + command) + "}";
}


}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  static CommandInput input;
  bool quit = false;
  while (!quit) {
    const std::optional<std::string> line = input.Next();
    if (!line) break;
    Answer(Run(*line, quit));
  }
  std::fflush(stdout);
  ExitProcess(0);
}
