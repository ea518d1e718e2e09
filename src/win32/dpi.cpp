#include "win32/dpi.h"

#include "win32/handles.h"
#include "win32/system_library.h"

namespace murla::win32 {
namespace {

// The awareness contexts by their documented values, which headers for
// older systems do not name.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;  // PROCESS_PER_MONITOR_DPI_AWARE

}  // namespace

void DeclareDpiAwareness() {
  // Already aware: the manifest was honoured, and a second declaration
  // would only fail.
  using IsAware = BOOL(WINAPI*)();
  if (const auto isAware = SystemFunction<IsAware>(L"user32.dll", "IsProcessDPIAware"); isAware && isAware()) return;

  // Windows 10 1703 and later; Wine 8 refuses PerMonitorV2.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (const auto set = SystemFunction<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set(kPerMonitorAwareV2) || set(kPerMonitorAware)) return;
  }
  // Windows 8.1.
  using SetAwareness = HRESULT(WINAPI*)(int);
  if (const auto set = SystemFunction<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(set(kProcessPerMonitorDpiAware))) return;
  }
  // Vista and later: one DPI for the whole system.
  using SetAware = BOOL(WINAPI*)();
  if (const auto set = SystemFunction<SetAware>(L"user32.dll", "SetProcessDPIAware")) set();
}

UINT SystemDpi() {
  UINT dpi = 0;
  if (const WindowDc screen(nullptr); screen) dpi = static_cast<UINT>(GetDeviceCaps(screen.Get(), LOGPIXELSX));
  return dpi > 0 ? dpi : 96;
}

UINT DpiAtPoint(POINT point) {
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto forMonitor = SystemFunction<ForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  if (forMonitor == nullptr) return 0;
  UINT x = 0, y = 0;
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  if (FAILED(forMonitor(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y))) return 0;
  return x;
}

UINT DpiOfWindow(HWND window) {
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto forWindow = SystemFunction<ForWindow>(L"user32.dll", "GetDpiForWindow");
  if (window != nullptr && forWindow != nullptr) {
    if (const UINT dpi = forWindow(window); dpi > 0) return dpi;
  }
  return SystemDpi();
}

}  // namespace murla::win32
