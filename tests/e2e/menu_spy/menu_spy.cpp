// menu_spy.exe: the end-to-end tests' helper for the context menu and the
// About window. It puts menu_spy_hook.dll (beside it) into every GUI thread of
// the Wine session, so that MurlaWin.exe's context menu is logged from the
// inside, and it answers commands read from standard input, one line of JSON
// each:
//
//   hook                    installs the hook; the log is menu_spy_hook.dll.log
//   window HWND             rectangle, client size and origin, styles, title, owner,
//                           visibility, foreground and child windows of HWND
//   dialogs                 the visible dialog boxes (class #32770) with the
//                           texts of their child windows
//   above A B               whether window A lies above window B in the Z-order
//   post HWND MSG WP LP     posts a message (decimal numbers)
//   alt_f4                  Alt+F4 through SendInput
//   foreground HWND         asks for HWND to become the foreground window
//   raise HWND              puts HWND at the top of the Z-order (HWND_TOP) and
//                           asks for it to become the foreground window
//   quit
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "e2e/common/json_out.h"

namespace {

using namespace murla::e2e;

HWND ToHandle(const std::string& text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 10)));
}

std::string TextOf(HWND h) {
  wchar_t text[1024] = {};
  GetWindowTextW(h, text, 1024);
  return Narrow(text);
}

std::string ClassOf(HWND h) {
  wchar_t name[256] = {};
  GetClassNameW(h, name, 256);
  return Narrow(name);
}

std::string Children(HWND parent) {
  std::string out = "[";
  bool first = true;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    if (!first) out += ",";
    first = false;
    out += "{\"hwnd\":" + Handle(child) + ",\"class\":" + Json(ClassOf(child)) + ",\"text\":" + Json(TextOf(child)) +
           ",\"rect\":" + Rect(r) + ",\"style\":" + Num(static_cast<unsigned long>(GetWindowLongW(child, GWL_STYLE))) +
           ",\"id\":" + Num(GetDlgCtrlID(child)) + ",\"visible\":" + Bool(IsWindowVisible(child)) + "}";
  }
  return out + "]";
}

std::string Window(HWND h) {
  if (!IsWindow(h)) return "{\"exists\":false}";
  RECT r{}, c{};
  GetWindowRect(h, &r);
  GetClientRect(h, &c);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  return "{\"exists\":true,\"class\":" + Json(ClassOf(h)) + ",\"title\":" + Json(TextOf(h)) + ",\"rect\":" + Rect(r) +
         ",\"client\":[" + Num(c.right) + "," + Num(c.bottom) + "]" + ",\"origin\":[" + Num(origin.x) + "," +
         Num(origin.y) + "]" +
         ",\"style\":" + Num(static_cast<unsigned long>(GetWindowLongW(h, GWL_STYLE))) +
         ",\"exstyle\":" + Num(static_cast<unsigned long>(GetWindowLongW(h, GWL_EXSTYLE))) +
         ",\"owner\":" + Handle(GetWindow(h, GW_OWNER)) + ",\"visible\":" + Bool(IsWindowVisible(h)) +
         ",\"iconic\":" + Bool(IsIconic(h)) + ",\"foreground\":" + Bool(GetForegroundWindow() == h) +
         ",\"children\":" + Children(h) + ",\"virtual\":[" + Num(GetSystemMetrics(SM_CXVIRTUALSCREEN)) + "," +
         Num(GetSystemMetrics(SM_CYVIRTUALSCREEN)) + "]}";
}

BOOL CALLBACK CollectDialog(HWND h, LPARAM param) {
  auto* out = reinterpret_cast<std::string*>(param);
  if (!IsWindowVisible(h) || ClassOf(h) != "#32770") return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (out->size() > 1) *out += ",";
  *out += "{\"hwnd\":" + Handle(h) + ",\"pid\":" + Num(pid) + ",\"title\":" + Json(TextOf(h)) +
          ",\"children\":" + Children(h) + "}";
  return TRUE;
}

bool Above(HWND a, HWND b) {
  for (HWND h = GetWindow(a, GW_HWNDNEXT); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h == b) return true;
  }
  return false;
}

void Key(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

int main() {
  HHOOK hook = nullptr;
  HMODULE library = nullptr;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string command;
    in >> command;
    Pump();
    if (command == "hook") {
      wchar_t path[MAX_PATH] = {};
      GetModuleFileNameW(nullptr, path, MAX_PATH);
      std::wstring dll = path;
      dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"menu_spy_hook.dll";
      if (library == nullptr) library = LoadLibraryW(dll.c_str());
      auto proc = library ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, "MenuSpyCallWndProc"))) : nullptr;
      if (hook == nullptr && proc != nullptr) hook = SetWindowsHookExW(WH_CALLWNDPROC, proc, library, 0);
      Answer("{\"ok\":" + Bool(hook != nullptr) + ",\"log\":" + Json(Narrow(dll + L".log")) + "}");
    } else if (command == "window") {
      std::string h;
      in >> h;
      Answer(Window(ToHandle(h)));
    } else if (command == "dialogs") {
      std::string out = "[";
      EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&out));
      Answer("{\"dialogs\":" + out + "]}");
    } else if (command == "above") {
      std::string a, b;
      in >> a >> b;
      Answer("{\"above\":" + Bool(Above(ToHandle(a), ToHandle(b))) + "}");
    } else if (command == "post") {
      std::string h;
      unsigned long long message = 0, wp = 0, lp = 0;
      in >> h >> message >> wp >> lp;
      const BOOL ok = PostMessageW(ToHandle(h), static_cast<UINT>(message), static_cast<WPARAM>(wp),
                                   static_cast<LPARAM>(lp));
      Answer("{\"ok\":" + Bool(ok) + "}");
    } else if (command == "alt_f4") {
      Key(VK_MENU, false);
      Key(VK_F4, false);
      Key(VK_F4, true);
      Key(VK_MENU, true);
      Answer("{\"ok\":true}");
    } else if (command == "foreground") {
      std::string h;
      in >> h;
      Answer("{\"ok\":" + Bool(SetForegroundWindow(ToHandle(h))) + "}");
    } else if (command == "raise") {
      std::string h;
      in >> h;
      const HWND window = ToHandle(h);
      const BOOL placed = SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      const BOOL active = SetForegroundWindow(window);
      Answer("{\"ok\":" + Bool(placed && active) + "}");
    } else if (command == "quit") {
      break;
    } else {
      Answer("{\"error\":" + Json("unknown command: " + command) + "}");
    }
  }
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  return 0;
}
