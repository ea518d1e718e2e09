// faults_helper: the fault tests' and the long run's hands inside Wine. It
// reads one command per line from standard input and answers each with one
// line of JSON, like the end-to-end probe, whose commands it complements:
//
//   mascots                     every mascot window (class TForm1, title
//                               "Мурла") from the top of the Z-order down:
//                               handle, process, rectangle, visibility
//   menu MS                     waits up to MS for a shown popup menu
//                               (class #32768); its rectangle
//   menu_gone MS                waits up to MS for no popup menu to be shown
//   churn start KEEP PAUSE      a thread of its own creates windows with a
//                               dialog frame below the mascot, moves, restacks,
//                               hides, shows and destroys them, keeping about
//                               KEEP alive, pausing PAUSE ms between steps
//   churn count                 the number of each operation so far
//   churn stop                  stops it; the number of each operation
//   many N [MS]                 creates N small hidden borderless popups
//                               (never a perch), the newest on top, or as
//                               many as MS allow; how many and the time
//   many_free                   destroys them
//   walk                        walks the Z-order below the topmost mascot
//                               as the program does (next, rectangle, style)
//                               to the bottom: windows and milliseconds
//   track MS                    watches the topmost mascot's rectangle for
//                               MS: how often it moved and the longest gap
//   gui PID                     GetGuiResources and GetProcessMemoryInfo of a
//                               process, its windows and its GDI objects as
//                               the shared GDI handle table lists them
//   gui_selftest                the same for this process around 100 new
//                               brushes and 10 new windows
//   attrib PATH +r|-r           sets or clears the read-only attribute
//   display W H                 asks for a display size (ChangeDisplaySettingsEx)
//   screen                      the display size as the system metrics give it
//   close_class CLASS           posts WM_CLOSE to the shown windows of that
//                               class in mascot processes
//   shown_class CLASS           how many windows of that class are shown
//   quit
#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/common/command_input.h"
#include "e2e/common/json_out.h"

namespace {

using namespace murla::e2e;

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TitleOf(HWND window) {
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  return title;
}

DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

bool IsMascot(HWND window) { return ClassOf(window) == L"TForm1" && TitleOf(window) == L"Мурла"; }

// The mascot windows, the topmost first.
std::vector<HWND> Mascots() {
  std::vector<HWND> found;
  int steps = 0;
  for (HWND h = GetTopWindow(nullptr); h != nullptr && steps < 200000; h = GetWindow(h, GW_HWNDNEXT), ++steps)
    if (IsMascot(h)) found.push_back(h);
  return found;
}

// --- Windows of our own -----------------------------------------------------------

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(window, &r);
    FillRect(reinterpret_cast<HDC>(wParam), &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterPlain() {
  static bool done = false;
  if (done) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"MurlaFaultWindow";
  RegisterClassW(&wc);
  done = true;
}

std::vector<HWND> many;

// --- Churn: a thread that keeps changing windows below the mascot ------------------

struct Churn {
  std::thread thread;
  std::atomic<bool> stop{false};
  int keep = 8;
  int pause = 0;
  long long creates = 0, destroys = 0, moves = 0, restacks = 0, hides = 0, shows = 0;
} churn;

void ChurnLoop() {
  RegisterPlain();
  std::mt19937 random(12345);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<HWND> alive;
  while (!churn.stop.load()) {
    const int action = pick(10);
    if (alive.size() < static_cast<size_t>(churn.keep) || action == 0) {
      // A dialog frame makes it a perch; without a full caption or a sizing
      // border Wine does not hand it to a window manager, whose absence
      // would make every hide and destroy wait.
      HWND w = CreateWindowExW(0, L"MurlaFaultWindow", L"Churn", WS_POPUP | WS_DLGFRAME, 50 + pick(700), 150 + pick(600),
                               150 + pick(400), 100 + pick(300), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      if (w != nullptr) {
        ShowWindow(w, SW_SHOWNOACTIVATE);
        alive.push_back(w);
        ++churn.creates;
      }
    } else if (action <= 2) {
      const int i = pick(static_cast<int>(alive.size()));
      DestroyWindow(alive[i]);
      alive.erase(alive.begin() + i);
      ++churn.destroys;
    } else if (action <= 5) {
      SetWindowPos(alive[pick(static_cast<int>(alive.size()))], nullptr, pick(900) - 50, 100 + pick(700), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      ++churn.moves;
    } else if (action <= 7) {
      SetWindowPos(alive[pick(static_cast<int>(alive.size()))], pick(2) ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
      ++churn.restacks;
    } else if (action == 8) {
      ShowWindow(alive[pick(static_cast<int>(alive.size()))], SW_HIDE);
      ++churn.hides;
    } else {
      ShowWindow(alive[pick(static_cast<int>(alive.size()))], SW_SHOWNOACTIVATE);
      ++churn.shows;
    }
    Pump();
    if (churn.pause > 0) Sleep(static_cast<DWORD>(churn.pause));
  }
  for (HWND w : alive) DestroyWindow(w);
  Pump();
}

// --- Resources of a process ----------------------------------------------------------

struct WindowCount {
  DWORD pid;
  int count;
};

BOOL CALLBACK CountChild(HWND, LPARAM param) {
  ++reinterpret_cast<WindowCount*>(param)->count;
  return TRUE;
}

BOOL CALLBACK CountTop(HWND window, LPARAM param) {
  auto* c = reinterpret_cast<WindowCount*>(param);
  if (ProcessOf(window) == c->pid) {
    ++c->count;
    EnumChildWindows(window, CountChild, param);
  }
  return TRUE;
}

// GDI objects in use, from the shared GDI handle table that the process
// environment block points to (Wine keeps one per process): 65536 entries of
// 24 bytes, an entry in use having a non-zero object pointer in its first
// 8 bytes (a freed entry keeps some of its type bits).
long GdiTableCount(HANDLE process, std::string* types = nullptr) {
  using Query = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  static Query query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (query == nullptr) return -1;
  PROCESS_BASIC_INFORMATION info{};
  if (query(process, ProcessBasicInformation, &info, sizeof info, nullptr) != 0 || info.PebBaseAddress == nullptr)
    return -2;
  std::uint64_t table = 0;
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, reinterpret_cast<const char*>(info.PebBaseAddress) + 0xF8, &table, sizeof table,
                         &got) ||
      table == 0)
    return -3;
  constexpr size_t kEntries = 0x10000, kEntrySize = 24;
  std::vector<unsigned char> data(kEntries * kEntrySize);
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(static_cast<uintptr_t>(table)), data.data(),
                         data.size(), &got))
    return -4;
  long used = 0;
  long byType[256] = {};
  for (size_t i = 0; i < kEntries; ++i) {
    std::uint64_t object = 0;
    std::memcpy(&object, data.data() + i * kEntrySize, 8);
    if (object != 0) {
      ++used;
      ++byType[data[i * kEntrySize + 14]];
    }
  }
  if (types != nullptr) {
    // Wine's type numbers: 1 DC, 4 region, 5 bitmap, 8 palette, 10 font,
    // 16 brush, 48 pen, 80 extended pen, 33/38 metafiles.
    std::ostringstream out;
    out << "{";
    const char* comma = "";
    for (int t = 0; t < 256; ++t) {
      if (byType[t] == 0) continue;
      out << comma << "\"" << t << "\":" << byType[t];
      comma = ",";
    }
    out << "}";
    *types = out.str();
  }
  return used;
}

std::string GuiJson(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) return Format("{\"ok\":false,\"error\":%lu}", GetLastError());
  SetLastError(0);
  const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
  const DWORD gdiError = GetLastError();
  const DWORD user = GetGuiResources(process, GR_USEROBJECTS);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  const BOOL memoryOk = GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                             sizeof memory);
  DWORD handles = 0;
  GetProcessHandleCount(process, &handles);
  WindowCount windows{pid, 0};
  EnumWindows(CountTop, reinterpret_cast<LPARAM>(&windows));
  std::string types;
  const long table = GdiTableCount(process, &types);
  CloseHandle(process);
  return Format("{\"ok\":true,\"gdi\":%lu,\"gdi_error\":%lu,\"user\":%lu,\"memory_ok\":%s,\"pagefile\":%llu,"
                "\"working_set\":%llu,\"private\":%llu,\"handles\":%lu,\"windows\":%d,\"gdi_table\":%ld,"
                "\"gdi_types\":%s}",
                gdi, gdiError, user, memoryOk ? "true" : "false",
                static_cast<unsigned long long>(memory.PagefileUsage),
                static_cast<unsigned long long>(memory.WorkingSetSize),
                static_cast<unsigned long long>(memory.PrivateUsage), handles, windows.count, table,
                types.c_str());
}

// --- Commands --------------------------------------------------------------------------

BOOL CALLBACK FindMenuWindow(HWND window, LPARAM param) {
  if (IsWindowVisible(window) && ClassOf(window) == L"#32768") {
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
  }
  return TRUE;
}

HWND ShownMenu() {
  HWND found = nullptr;
  EnumWindows(FindMenuWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct ClassSearch {
  std::wstring cls;
  bool close;
  int count;
};

BOOL CALLBACK VisitClass(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<ClassSearch*>(param);
  if (IsWindowVisible(window) && ClassOf(window) == s->cls) {
    ++s->count;
    if (s->close) PostMessageW(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

std::string Run(const std::string& line, bool& quit) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "quit") {
    quit = true;
    return "{\"ok\":true}";
  }
  if (command == "mascots") {
    std::string list = "[";
    for (HWND h : Mascots()) {
      RECT r{};
      GetWindowRect(h, &r);
      if (list.size() > 1) list += ",";
      list += Format("{\"hwnd\":%s,\"pid\":%lu,\"rect\":%s,\"visible\":%s}", Handle(h).c_str(), ProcessOf(h),
                     Rect(r).c_str(), IsWindowVisible(h) ? "true" : "false");
    }
    return "{\"mascots\":" + list + "]}";
  }
  if (command == "menu" || command == "menu_gone") {
    double ms = 0;
    in >> ms;
    const double end = NowMs() + ms;
    HWND menu = ShownMenu();
    while ((command == "menu") == (menu == nullptr) && NowMs() < end) {
      PumpFor(10);
      menu = ShownMenu();
    }
    RECT r{};
    if (menu) GetWindowRect(menu, &r);
    return Format("{\"shown\":%s,\"rect\":%s,\"pid\":%lu}", menu ? "true" : "false", Rect(r).c_str(),
                  menu ? ProcessOf(menu) : 0);
  }
  if (command == "start_run_value") {
    // What the login does with the Run value "Murla": runs the command line
    // it holds, as it is.
    wchar_t value[4096] = {};
    DWORD bytes = sizeof value - sizeof(wchar_t);
    const bool read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Murla",
                                   RRF_RT_REG_SZ, nullptr, value, &bytes) == ERROR_SUCCESS;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const bool started = read && CreateProcessW(nullptr, value, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    if (started) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    return Format("{\"read\":%s,\"started\":%s}", read ? "true" : "false", started ? "true" : "false");
  }
  if (command == "churn") {
    std::string what;
    in >> what;
    if (what == "start" && !churn.thread.joinable()) {
      churn.keep = 8;
      churn.pause = 0;
      in >> churn.keep >> churn.pause;
      churn.stop = false;
      churn.creates = churn.destroys = churn.moves = churn.restacks = churn.hides = churn.shows = 0;
      churn.thread = std::thread(ChurnLoop);
      return "{\"ok\":true}";
    }
    if (what == "count" || (what == "stop" && churn.thread.joinable())) {
      if (what == "stop") {
        churn.stop = true;
        churn.thread.join();
      }
      return Format("{\"ok\":true,\"creates\":%lld,\"destroys\":%lld,\"moves\":%lld,\"restacks\":%lld,"
                    "\"hides\":%lld,\"shows\":%lld}",
                    churn.creates, churn.destroys, churn.moves, churn.restacks, churn.hides, churn.shows);
    }
    return "{\"ok\":false}";
  }
  if (command == "many") {
    int n = 0;
    double budget = 1e12;
    in >> n >> budget;
    RegisterPlain();
    const double start = NowMs();
    int made = 0;
    for (int i = 0; i < n; ++i) {
      // Small and borderless: walked past, never a perch.
      HWND w = CreateWindowExW(WS_EX_NOACTIVATE, L"MurlaFaultWindow", L"", WS_POPUP, 900 + (i % 40) * 8,
                               850 + (i / 40 % 20) * 8, 6, 6, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      if (w == nullptr) break;
      many.push_back(w);
      ++made;
      if (i % 256 == 0) Pump();
      if (NowMs() - start > budget) break;
    }
    Pump();
    return Format("{\"made\":%d,\"ms\":%.1f,\"error\":%lu}", made, NowMs() - start, made < n ? GetLastError() : 0);
  }
  if (command == "many_free") {
    const double start = NowMs();
    for (HWND w : many) DestroyWindow(w);
    const size_t n = many.size();
    many.clear();
    Pump();
    return Format("{\"freed\":%zu,\"ms\":%.1f}", n, NowMs() - start);
  }
  if (command == "walk") {
    const std::vector<HWND> mascots = Mascots();
    if (mascots.empty()) return "{\"ok\":false}";
    const double start = NowMs();
    int steps = 0;
    for (HWND h = GetWindow(mascots[0], GW_HWNDNEXT); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(h, &r);
      GetWindowLongA(h, GWL_STYLE);
      ++steps;
    }
    return Format("{\"ok\":true,\"windows\":%d,\"ms\":%.1f}", steps, NowMs() - start);
  }
  if (command == "track") {
    double ms = 0;
    in >> ms;
    const std::vector<HWND> mascots = Mascots();
    if (mascots.empty()) return "{\"ok\":false}";
    RECT last{};
    GetWindowRect(mascots[0], &last);
    const double start = NowMs();
    double lastChange = start, longest = 0;
    int changes = 0;
    std::vector<double> gaps;
    while (NowMs() - start < ms) {
      RECT r{};
      if (!GetWindowRect(mascots[0], &r)) break;
      if (r.left != last.left || r.top != last.top) {
        const double now = NowMs();
        gaps.push_back(now - lastChange);
        longest = std::max(longest, now - lastChange);
        lastChange = now;
        last = r;
        ++changes;
      }
      Sleep(1);
    }
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    return Format("{\"ok\":true,\"changes\":%d,\"longest_gap_ms\":%.1f,\"median_gap_ms\":%.1f,\"rect\":%s}", changes,
                  longest, median, Rect(last).c_str());
  }
  if (command == "gui") {
    unsigned long pid = 0;
    in >> pid;
    return GuiJson(pid);
  }
  if (command == "gui_selftest") {
    const std::string before = GuiJson(GetCurrentProcessId());
    std::vector<HBRUSH> brushes;
    for (int i = 0; i < 100; ++i) brushes.push_back(CreateSolidBrush(RGB(i, 0, 0)));
    RegisterPlain();
    std::vector<HWND> windows;
    for (int i = 0; i < 10; ++i)
      windows.push_back(CreateWindowExW(0, L"MurlaFaultWindow", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
    const std::string during = GuiJson(GetCurrentProcessId());
    for (HBRUSH b : brushes) DeleteObject(b);
    for (HWND w : windows) DestroyWindow(w);
    const std::string after = GuiJson(GetCurrentProcessId());
    return "{\"before\":" + before + ",\"during\":" + during + ",\"after\":" + after + "}";
  }
  if (command == "attrib") {
    std::string flag, path;
    in >> flag;
    std::getline(in, path);
    if (!path.empty() && path[0] == ' ') path.erase(0, 1);
    const std::wstring wide = Widen(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Format("{\"ok\":false,\"error\":%lu}", GetLastError());
    attributes = flag == "+r" ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
    const BOOL ok = SetFileAttributesW(wide.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
    return Format("{\"ok\":%s,\"attributes\":%lu}", ok ? "true" : "false", GetFileAttributesW(wide.c_str()));
  }
  if (command == "display") {
    int w = 0, h = 0;
    in >> w >> h;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(w);
    mode.dmPelsHeight = static_cast<DWORD>(h);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    PumpFor(300);
    return Format("{\"result\":%ld,\"width\":%d,\"height\":%d}", result, GetSystemMetrics(SM_CXSCREEN),
                  GetSystemMetrics(SM_CYSCREEN));
  }
  if (command == "screen") {
    return Format("{\"width\":%d,\"height\":%d}", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  }
  if (command == "close_class" || command == "shown_class") {
    std::string cls;
    in >> cls;
    ClassSearch s{Widen(cls), command == "close_class", 0};
    EnumWindows(VisitClass, reinterpret_cast<LPARAM>(&s));
    return Format("{\"count\":%d}", s.count);
  }
  if (command == "sleep") {
    double ms = 0;
    in >> ms;
    PumpFor(ms);
    return "{\"ok\":true}";
  }
  return "{\"error\":\"unknown command\"}";
}


}  // namespace

int main() {
  static CommandInput input;
  bool quit = false;
  while (!quit) {
    const std::optional<std::string> line = input.Next();
    if (!line) break;
    Answer(Run(*line, quit));
  }
  if (churn.thread.joinable()) {
    churn.stop = true;
    churn.thread.join();
  }
  std::fflush(stdout);
  ExitProcess(0);
}
