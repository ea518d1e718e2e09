// The engine's door to the world, built on the real Win32 calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The engine's headers come before <windows.h>, whose macros (RGB,
// GetNextWindow) would otherwise rename the engine's own names.
#include "engine/platform.h"

#include <windows.h>
#undef GetNextWindow

#include "win32/png_decoder.h"
#include "win32/sound.h"

namespace murla::win32 {

// What the platform needs of the program around it.
class PlatformHost {
 public:
  // Ends the program once control is back in its message loop.
  virtual void Quit() = 0;
  virtual void ShowAbout() = 0;
  // Resizes the mascot window and its paint buffer for a display scale.
  virtual void RescaleMascot(std::int32_t scale) = 0;

 protected:
  ~PlatformHost() = default;
};

class Win32Platform final : public Platform {
 public:
  Win32Platform(HINSTANCE instance, PlatformHost& host);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // The mascot window, once it exists (nullptr again before it goes).
  void SetMascotWindow(HWND window) { mascot_ = window; }

  // True while the program itself moves, resizes, shows or hides the mascot
  // window: the window's position notices of that time are its own.
  bool ChangingMascot() const { return ownChanges_ > 0; }
  // The monitors may have changed (a display change, a DPI change).
  void DisplaysChanged() { monitorKnown_ = false; }
  // Whether IsKeyDown found a key held since last asked.
  bool TakeKeySeenDown() { return std::exchange(keySeenDown_, false); }

  TickCount GetTickCount() override;

  WindowHandle GetNextWindow(WindowHandle window) override;
  bool GetWindowRect(WindowHandle window, TRect& rect) override;
  WindowTraits GetWindowTraits(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;

  WindowHandle MascotHandle() override;
  void MoveMascot(std::int32_t left, std::int32_t top) override;
  void SetMascotOpacity(bool blended, std::uint8_t alpha) override;
  void PictureChanged() override;
  void CloseMascot() override;
  void ShowAboutWindow() override;

  void SetMascotVisible(bool visible) override;
  void SetMascotScale(std::int32_t scale) override;

  std::int32_t VirtualScreenLeft() override;
  Monitor MonitorAt(TPoint point) override;
  WindowHandle GetForegroundWindow() override;
  bool IsDesktopOrOwnWindow(WindowHandle window) override;

  TPoint GetCursorPos() override;
  bool IsKeyDown(ChordKey key) override;

  std::uint32_t ClockSeed() override;

  bool LoadFrame(std::string_view name, RgbaImage& image) override;
  bool PlaySoundResource(std::string_view name) override;

  std::string ExecutablePath() override;
  std::string SettingsPath() override;
  FileRead ReadFile(const std::string& path, std::string& content) override;
  bool WriteFile(const std::string& path, const std::string& content) override;
  // The Run value of the current user (win32/autostart.h).
  AutostartEntry ReadAutostartEntry() override;
  bool WriteAutostartEntry(bool on) override;
  std::string AutostartEntryPlace() override;

 private:
  HINSTANCE instance_;
  PlatformHost& host_;
  HWND mascot_ = nullptr;
  int ownChanges_ = 0;
  // The monitor last asked about, at monitorPoint_: asked of the system
  // again for another point or after the displays have changed.
  bool monitorKnown_ = false;
  TPoint monitorPoint_;
  Monitor monitor_;
  TPoint lastCursor_;
  bool keySeenDown_ = false;
  PngDecoder decoder_;
  SoundPlayer sound_;
};

}  // namespace murla::win32
