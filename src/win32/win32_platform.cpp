/*
 * Carries out the engine's platform calls with Win32: it converts between the engine's window
 * handles and HWNDs, reads window rectangles, styles and visibility, moves, shows and fades the
 * mascot window, and loads frames and sounds from the program's resources. Moving, showing, hiding
 * and rescaling the mascot hold an OwnChange while they run, so ChangingMascot can tell the
 * window's own position notices from others. MonitorAt keeps the last answer for its point until
 * DisplaysChanged clears it. IsKeyDown leaves a flag that TakeKeySeenDown reads and clears.
 * Closing, the About window and rescaling go to the PlatformHost.
 */
#include "win32/win32_platform.h"

#include <dwmapi.h>

#include <utility>
#include <vector>

#include "engine/ini_file.h"
#include "win32/autostart.h"
#include "win32/dpi.h"
#include "win32/files.h"
#include "win32/png_decoder.h"
#include "win32/resources.h"
#include "win32/system_library.h"
#include "win32/text.h"

namespace murla::win32 {
namespace {

HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle AsHandle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// Marks the program's own changes to the mascot window while they run.
class OwnChange {
 public:
  // A counter rather than a flag, so nested own changes keep ChangingMascot true until the
  // outermost one ends; the destructor lowers the count on every way out of the scope.
  explicit OwnChange(int& depth) : depth_(depth) { ++depth_; }
  ~OwnChange() { --depth_; }
  OwnChange(const OwnChange&) = delete;
  OwnChange& operator=(const OwnChange&) = delete;

 private:
  int& depth_;
};

bool IsShellDesktopClass(HWND window) {
  wchar_t name[16] = {};
  // Both names have seven characters; a longer class name is cut to 15 characters and fails the
  // length check, so only an exact match passes.
  const int n = GetClassNameW(window, name, 16);
  return (n == 7 && lstrcmpW(name, L"Progman") == 0) || (n == 7 && lstrcmpW(name, L"WorkerW") == 0);
}

}  // namespace

Win32Platform::Win32Platform(HINSTANCE instance, PlatformHost& host) : instance_(instance), host_(host) {}

Win32Platform::~Win32Platform() = default;

TickCount Win32Platform::GetTickCount() { return ::GetTickCount(); }

WindowHandle Win32Platform::GetNextWindow(WindowHandle window) {
  if (window == kNoWindow) return kNoWindow;
  return AsHandle(::GetWindow(AsHwnd(window), GW_HWNDNEXT));
}

bool Win32Platform::GetWindowRect(WindowHandle window, TRect& rect) {
  if (window == kNoWindow) return false;
  RECT r;
  // On failure the caller's rectangle is left untouched.
  if (!::GetWindowRect(AsHwnd(window), &r)) return false;
  rect = TRect{r.left, r.top, r.right, r.bottom};
  return true;
}

WindowTraits Win32Platform::GetWindowTraits(WindowHandle window) {
  if (window == kNoWindow) return {};
  const auto style = static_cast<DWORD>(::GetWindowLongA(AsHwnd(window), GWL_STYLE));
  WindowTraits traits;
  // WS_CAPTION holds WS_DLGFRAME: a title bar or a dialog frame alike.
  traits.titleBar = (style & WS_DLGFRAME) != 0;
  traits.sizingBorder = (style & WS_THICKFRAME) != 0;
  traits.maximised = (style & WS_MAXIMIZE) != 0;
  // Windows has no word of its own on full screen: the rectangle decides.
  return traits;
}

bool Win32Platform::IsWindowVisible(WindowHandle window) {
  if (window == kNoWindow || !::IsWindowVisible(AsHwnd(window))) return false;
  // The system keeps some windows "visible" that it does not show (other
  // virtual desktops, suspended apps): those are cloaked. A failed query
  // means not cloaked.
  using GetAttribute = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
  // Looked up once, on the first call, and kept; without dwmapi or the function, no window counts
  // as cloaked.
  static const auto getAttribute = SystemFunction<GetAttribute>(L"dwmapi.dll", "DwmGetWindowAttribute");
  DWORD cloaked = 0;
  if (getAttribute != nullptr &&
      SUCCEEDED(getAttribute(AsHwnd(window), DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked != 0)
    return false;
  return true;
}

WindowHandle Win32Platform::MascotHandle() { return AsHandle(mascot_); }

void Win32Platform::MoveMascot(std::int32_t left, std::int32_t top) {
  if (mascot_ == nullptr) return;
  // Covers the position notices that SetWindowPos sends before it returns.
  const OwnChange own(ownChanges_);
  SetWindowPos(mascot_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::SetMascotOpacity(bool blended, std::uint8_t alpha) {
  if (mascot_ == nullptr) return;
  // The colour key for the window's whole life; the constant alpha only
  // while blended.
  SetLayeredWindowAttributes(mascot_, static_cast<COLORREF>(kKeyColour), alpha,
                             LWA_COLORKEY | (blended ? LWA_ALPHA : 0));
}

void Win32Platform::PictureChanged() {
  if (mascot_ == nullptr) return;
  // Only marks the window for repainting, without erasing its background; the drawing happens in
  // the later paint.
  InvalidateRect(mascot_, nullptr, FALSE);
}

void Win32Platform::CloseMascot() { host_.Quit(); }

void Win32Platform::ShowAboutWindow() { host_.ShowAbout(); }

void Win32Platform::SetMascotVisible(bool visible) {
  if (mascot_ == nullptr) return;
  const OwnChange own(ownChanges_);
  // SW_SHOWNOACTIVATE shows the mascot without taking activation from the window that has it.
  ShowWindow(mascot_, visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void Win32Platform::SetMascotScale(std::int32_t scale) {
  // No window check here: the host does the resizing, and the guard covers it.
  const OwnChange own(ownChanges_);
  host_.RescaleMascot(scale);
}

std::int32_t Win32Platform::VirtualScreenLeft() { return GetSystemMetrics(SM_XVIRTUALSCREEN); }

Monitor Win32Platform::MonitorAt(TPoint point) {
  // The same point as last time, with no display change since: the cached answer, without asking
  // the system.
  if (monitorKnown_ && point == monitorPoint_) return monitor_;
  const POINT p{point.X, point.Y};
  Monitor m;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST);
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    m.rect = TRect{r.left, r.top, r.right, r.bottom};
  } else {
    // No monitor information: the primary screen's size, placed at the origin.
    m.rect = TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  const UINT dpi = DpiAtPoint(p);
  // A zero from DpiAtPoint falls back to the DPI of the mascot window.
  m.dpi = dpi > 0 ? dpi : DpiOfWindow(mascot_);
  monitor_ = m;
  monitorPoint_ = point;
  monitorKnown_ = true;
  return m;
}

WindowHandle Win32Platform::GetForegroundWindow() { return AsHandle(::GetForegroundWindow()); }

bool Win32Platform::IsDesktopOrOwnWindow(WindowHandle window) {
  HWND hwnd = AsHwnd(window);
  // The desktop window (which Wine makes the foreground window at times,
  // for instance while a menu is open), the shell's desktop and its
  // wallpaper and icon layers, and every window of this program.
  if (hwnd == GetDesktopWindow() || hwnd == GetShellWindow() || IsShellDesktopClass(hwnd)) return true;
  DWORD process = 0;
  // When the window's process cannot be found, process stays 0 and never matches this process's
  // id.
  GetWindowThreadProcessId(hwnd, &process);
  return process == GetCurrentProcessId();
}

TPoint Win32Platform::GetCursorPos() {
  POINT p;
  // A failed query returns the last position read, or a default TPoint before any succeeded.
  if (::GetCursorPos(&p)) lastCursor_ = TPoint{p.x, p.y};
  return lastCursor_;
}

bool Win32Platform::IsKeyDown(ChordKey key) {
  // Every ChordKey case sets vk; the F12 default only matters for a value outside the enum.
  int vk = VK_F12;
  switch (key) {
    case ChordKey::Control: vk = VK_CONTROL; break;
    case ChordKey::Shift: vk = VK_SHIFT; break;
    case ChordKey::F12: vk = VK_F12; break;
  }
  // The physical state now, whichever program has the keyboard focus: the
  // high bit is set while the key is held.
  const bool down = (GetAsyncKeyState(vk) & 0x8000) != 0;
  // Stays set until TakeKeySeenDown clears it, so a held key seen by any call during a tick
  // reaches Program::Tick.
  keySeenDown_ = keySeenDown_ || down;
  return down;
}

std::uint32_t Win32Platform::ClockSeed() {
  LARGE_INTEGER counter;
  // The counter's low 32 bits, which change fastest; GetTickCount when the counter cannot be read.
  return QueryPerformanceCounter(&counter) ? static_cast<std::uint32_t>(counter.QuadPart) : ::GetTickCount();
}

bool Win32Platform::LoadFrame(std::string_view name, RgbaImage& image) {
  const ResourceBytes bytes = ProgramResource(instance_, name);
  // False when the resource is missing or its bytes do not decode.
  return bytes && decoder_.Decode(bytes.data, bytes.size, image);
}

bool Win32Platform::PlaySoundResource(std::string_view name) {
  const ResourceBytes bytes = ProgramResource(instance_, name);
  // False only for a missing resource: Play returns nothing, so playback problems are not
  // reported.
  if (!bytes) return false;
  sound_.Play(bytes.data, bytes.size);
  return true;
}

std::string Win32Platform::ExecutablePath() {
  // Starts at MAX_PATH (260) and doubles while the path fills the whole buffer, since a result
  // equal to the size means it was cut: 260, 520, and so on up to 33280, where it gives up with an
  // empty string.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string Win32Platform::SettingsPath() { return SettingsFilePath(ExecutablePath()); }

FileRead Win32Platform::ReadFile(const std::string& path, std::string& content) {
  return ReadWholeFile(path, content);
}

bool Win32Platform::WriteFile(const std::string& path, const std::string& content) {
  return WriteWholeFile(path, content);
}

// Both autostart calls work from the executable's path, widened to UTF-16 and read afresh on each
// call.
AutostartEntry Win32Platform::ReadAutostartEntry() { return ReadRunValue(Widen(ExecutablePath())); }

bool Win32Platform::WriteAutostartEntry(bool on) { return WriteRunValue(Widen(ExecutablePath()), on); }

std::string Win32Platform::AutostartEntryPlace() { return kAutostartPlace; }

}  // namespace murla::win32
