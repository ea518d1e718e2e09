// The application object: its hidden owner window, the default error box
// and the message loop that runs the ticks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "engine/app_rules.h"

namespace murla::win32 {

class Application {
 public:
  // Makes the hidden window that owns every form of the program. It carries
  // WS_EX_TOOLWINDOW from its creation, so the program never gets a taskbar
  // button or a place in the task switcher.
  explicit Application(HINSTANCE instance);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  HINSTANCE Instance() const { return instance_; }
  HWND Handle() const { return handle_; }
  // The executable's file name without folder, cut at its first full stop,
  // the rest after the first character in lower case.
  const std::wstring& Title() const { return title_; }

  // Asks the loop to end once control is back in it; no tick runs after.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // The default error box: the message (with a full stop added by the rule),
  // the error icon, one OK button, the title as caption. The program's other
  // windows take no input while it is open.
  void ShowException(const std::string& utf8Message);

  // Runs `work`, handing whatever it throws to the default error box.
  template <class Work>
  void Guard(Work&& work) {
    RunGuarded(std::forward<Work>(work), [this](const char* message) { ShowException(message); });
  }

  // The message loop. Every message waiting is handled; when none is left a
  // tick runs; then the loop sleeps until a message arrives or `idleWaitMs`
  // milliseconds have passed. Ends at Terminate or WM_QUIT.
  void Run(const std::function<void()>& tick, const std::function<std::uint32_t()>& idleWaitMs);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_;
  HWND handle_ = nullptr;
  std::wstring title_;
  bool terminated_ = false;
};

}  // namespace murla::win32
