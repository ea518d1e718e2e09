#include "win32/application.h"

#include <vector>

#include "engine/app_rules.h"
#include "win32/idle_wait.h"
#include "win32/text.h"

namespace murla::win32 {
namespace {

constexpr wchar_t kApplicationClass[] = L"TApplication";

std::wstring ModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size() || buffer.size() >= 32768) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

// Disables the thread's visible, enabled top-level windows while a modal box
// is up, so that no handler of the program can run inside the box's loop.
struct DisabledWindows {
  std::vector<HWND> windows;
  HWND except = nullptr;

  static BOOL CALLBACK Collect(HWND window, LPARAM param) {
    auto* self = reinterpret_cast<DisabledWindows*>(param);
    if (window != self->except && IsWindowVisible(window) && IsWindowEnabled(window)) {
      self->windows.push_back(window);
      EnableWindow(window, FALSE);
    }
    return TRUE;
  }
  explicit DisabledWindows(HWND keep) : except(keep) {
    EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(this));
  }
  ~DisabledWindows() {
    for (HWND window : windows)
      if (IsWindow(window)) EnableWindow(window, TRUE);
  }
};

}  // namespace

Application::Application(HINSTANCE instance) : instance_(instance) {
  title_ = Widen(ApplicationTitle(Narrow(ModulePath())));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, L"MAINICON");
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kApplicationClass;
  RegisterClassExW(&wc);

  // Hidden, empty and a tool window from the first moment.
  handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr,
                            nullptr, instance, nullptr);
}

Application::~Application() {
  if (handle_ != nullptr) DestroyWindow(handle_);
  UnregisterClassW(kApplicationClass, instance_);
}

LRESULT CALLBACK Application::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

void Application::ShowException(const std::string& utf8Message) {
  const std::wstring text = Widen(ErrorBoxText(utf8Message));
  {
    DisabledWindows disabled(handle_);
    MessageBoxW(handle_, text.c_str(), title_.c_str(), MB_ICONERROR | MB_OK);
  }
  // The ticks held back by the box go on at once.
  TickSoon();
}

void Application::Run(const std::function<void()>& tick, TickTiming& timing) {
#ifndef MURLA_FREE_RUNNING_LOOP
  // The rest between ticks is timed by a waitable timer of the loop's own
  // rather than by the system's timer resolution, which stays as it is.
  IdleWait rest;
#endif
  MSG msg;
  while (!terminated_) {
    while (!terminated_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        terminated_ = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (terminated_) break;
    if (timing.TickNow()) tick();
    if (terminated_) break;
#ifndef MURLA_FREE_RUNNING_LOOP
    const DWORD wait = timing.RestMs();
    if (wait > 0) rest.Wait(wait);
#endif
  }
}

}  // namespace murla::win32
