// The engine's door to the world, built on the real Win32 calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The engine's headers come before <windows.h>, whose macros (RGB,
// GetNextWindow) would otherwise rename the engine's own names.
#include "engine/platform.h"
#include "engine/random.h"
#ifdef MURLA_SCRIPTED_DRAWS
#include <optional>

#include "testing/scripted_draws.h"
#endif

#include <windows.h>
#undef GetNextWindow

#include "win32/png_decoder.h"

namespace murla::win32 {

class Win32Platform final : public Platform {
 public:
  explicit Win32Platform(HINSTANCE instance);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // Wiring done by the start-up once the windows exist.
  void SetMascotWindow(HWND window) { mascot_ = window; }
  void SetCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }
  void SetAboutHandler(std::function<void()> handler) { onAbout_ = std::move(handler); }
  // Resizes the mascot window and its paint buffer for a display scale.
  void SetScaleHandler(std::function<void(std::int32_t)> handler) { onScale_ = std::move(handler); }

  // True while the program itself moves, resizes, shows or hides the mascot
  // window: the window's position notices of that time are its own.
  bool ChangingMascot() const { return ownChanges_ > 0; }
  // The monitors, or the mascot window's place on them, may have changed
  // behind the program's back (a display change, a move from outside).
  void DisplaysChanged() { monitorKnown_ = false; }

  TickCount GetTickCount() override;

  WindowHandle GetNextWindow(WindowHandle window) override;
  bool GetWindowRect(WindowHandle window, TRect& rect) override;
  std::uint32_t GetWindowStyle(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;

  WindowHandle MascotHandle() override;
  void MoveMascot(std::int32_t left, std::int32_t top) override;
  void SetLayeredAttributes(TColor key, std::uint8_t alpha, std::uint32_t flags) override;
  void PictureChanged() override;
  void CloseMascot() override;
  void ShowAboutWindow() override;

  void SetMascotVisible(bool visible) override;
  void SetMascotScale(std::int32_t scale) override;

  std::int32_t VirtualScreenLeft() override;
  TRect MascotMonitorRect() override;
  std::uint32_t MascotDpi() override;
  WindowHandle GetForegroundWindow() override;
  bool IsDesktopOrOwnWindow(WindowHandle window) override;

  TPoint GetCursorPos() override;
  std::int16_t GetKeyState(ChordKey key) override;

  std::int32_t Random(std::int32_t n) override;
  void Randomize() override;

  bool LoadFrame(std::string_view name, RgbaImage& image) override;
  bool PlaySoundResource(std::string_view name) override;

  std::string ExecutablePath() override;
  std::string SettingsPath() override;
  FileRead ReadFile(const std::string& path, std::string& content) override;
  bool WriteFile(const std::string& path, const std::string& content) override;

 private:
  HINSTANCE instance_;
  HWND mascot_ = nullptr;
  std::function<void()> onClose_;
  std::function<void()> onAbout_;
  std::function<void(std::int32_t)> onScale_;
  int ownChanges_ = 0;
  // The rectangle of the mascot's monitor, asked for at every tick: read
  // again only after the window has moved or the displays have changed.
  bool monitorKnown_ = false;
  TRect monitor_;
  RandomGenerator random_;  // not seeded at start-up
#ifdef MURLA_SCRIPTED_DRAWS
  // Test builds only: draws from the script in MURLA_DRAWS, when it is set.
  std::optional<ScriptedDraws> scriptedDraws_ = ScriptedDrawsFromEnvironment();
#endif
  TPoint lastCursor_;
  PngDecoder decoder_;
};

}  // namespace murla::win32
