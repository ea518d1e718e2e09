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

// When the loop ticks, and how long it rests between its passes.
class TickTiming {
 public:
  // After the messages waiting have been handled: whether a tick runs now.
  virtual bool TickNow() = 0;
  // After the tick (or the pass without one): how long the loop may rest
  // before its next pass unless a message comes; 0 for none.
  virtual std::uint32_t RestMs() = 0;

 protected:
  ~TickTiming() = default;
};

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

  // Something a tick reads has changed (the pointer on the figure, a menu
  // command, a display, the window moved by another program, an error box
  // dismissed): a tick comes once the messages waiting are handled.
  void TickSoon() { tickAsked_ = true; }
  bool TakeTickAsked() { return std::exchange(tickAsked_, false); }

  // The default error box: the message (with a full stop added by the rule),
  // the error icon, one OK button, the title as caption. The program's other
  // windows take no input while it is open.
  void ShowException(const std::string& utf8Message);

  // Runs `work`, handing whatever it throws to the default error box.
  template <class Work>
  void Guard(Work&& work) {
    RunGuarded(std::forward<Work>(work), [this](const char* message) { ShowException(message); });
  }

  // The message loop. Every message waiting is handled; when none is left
  // and `timing` says so a tick runs; then the loop sleeps until a message
  // arrives or the rest `timing` gives has passed. Ends at Terminate or
  // WM_QUIT.
  void Run(const std::function<void()>& tick, TickTiming& timing);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_;
  HWND handle_ = nullptr;
  std::wstring title_;
  bool terminated_ = false;
  bool tickAsked_ = false;
};

}  // namespace murla::win32
