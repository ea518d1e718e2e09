// MurlaWin's program object: the application, the platform, the engine, the
// mascot window and the About window, and the loop that runs them.
#pragma once

#include <memory>

#include "engine/engine.h"  // before <windows.h>: see win32_platform.h
#include "win32/win32_platform.h"

#include <windows.h>

#include "win32/about_window.h"
#include "win32/application.h"
#include "win32/mascot_window.h"

namespace murla::win32 {

class Program final : private PlatformHost {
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

  // The application object, with its hidden tool window owning the forms.
  Application application_;
  Win32Platform platform_;
  std::unique_ptr<DrawSource> draws_;
  MascotEngine engine_;
  MascotWindow window_;
  std::unique_ptr<TForm2> about_;  // Form2, created hidden after Form1
};

}  // namespace murla::win32
