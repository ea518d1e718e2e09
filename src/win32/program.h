// MurlaWin's program object: the application, the platform, the engine, the
// mascot window and the About window, and the loop that runs them.
#pragma once

#include <memory>

#include "engine/engine.h"  // before <windows.h>: see win32_platform.h
#include "win32/win32_platform.h"

#include <windows.h>

#include "win32/about_window.h"
#include "win32/application.h"
#include "win32/chord_keys.h"
#include "win32/mascot_window.h"
#include "win32/wake_rule.h"
#include "win32/window_events.h"

namespace murla::win32 {

class Program final : private PlatformHost, private TickTiming {
 public:
  explicit Program(HINSTANCE instance);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Creates the mascot, shows it and runs until it is closed; the exit code.
  int Run();

 private:
  // PlatformHost
  void Quit() override { application_.Terminate(); }
  void ShowAbout() override;
  void RescaleMascot(std::int32_t) override { window_.Rescale(); }

  // TickTiming: every pass while the wake rule polls; else when something
  // asked for a tick or the engine's next tick is due.
  bool TickNow() override;
  std::uint32_t RestMs() override;

  // One tick, and what it tells the wake rule.
  void Tick();
  // Starts listening to the events, or stops, as the wake rule's mode has
  // changed; says so once on the debugger's output.
  void Listen();

  // The application object, with its hidden tool window owning the forms.
  Application application_;
  Win32Platform platform_;
  std::unique_ptr<DrawSource> draws_;
  MascotEngine engine_;
  MascotWindow window_;
  std::unique_ptr<TForm2> about_;  // Form2, created hidden after Form1
  // What wakes the loop besides its own messages, and when it ticks.
  WindowEvents events_;
  std::unique_ptr<ChordKeys> keys_;
  WakeRule wake_;
  WakeRule::Mode listening_ = WakeRule::Mode::kProving;
};

}  // namespace murla::win32
