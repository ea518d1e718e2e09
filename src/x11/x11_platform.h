// The engine's door to the world, built on Xlib, GdkPixbuf and PulseAudio.
#pragma once

// The engine's headers come before Xlib's, whose macros (Below) would
// otherwise rename the engine's own names.
#include "engine/platform.h"
#include "engine/random.h"
#ifdef MURLA_SCRIPTED_DRAWS
#include <optional>

#include "testing/scripted_draws.h"
#endif

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "x11/desktop_windows.h"
#include "x11/mascot_window.h"
#include "x11/sound.h"
#include "x11/x_connection.h"

namespace murla::x11 {

class X11Platform final : public Platform {
 public:
  explicit X11Platform(XConnection& x);
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  // Wiring done by the start-up once the windows exist.
  void SetMascotWindow(MascotWindow* window);
  void SetCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }
  void SetAboutHandler(std::function<void()> handler) { onAbout_ = std::move(handler); }
  // The desktop's DPI (Xft.dpi) changed to the value given.
  void SetDpiHandler(std::function<void(std::uint32_t)> handler) { onDpiChange_ = std::move(handler); }
  // Windows of this program's other connection (menus, the About window).
  void SetOwnWindowTest(std::function<bool(WindowHandle)> test) { isOwn_ = std::move(test); }

  // Every event of the connection, before the windows see it.
  void HandleEvent(const XEvent& event);
  // A tick begins: the key state is read afresh once.
  void BeginTick() { keymapValid_ = false; }
  // The picture changed since the last Present.
  bool TakePictureChanged() {
    const bool changed = pictureChanged_;
    pictureChanged_ = false;
    return changed;
  }

  TickCount GetTickCount() override;

  WindowHandle GetNextWindow(WindowHandle window) override;
  bool GetWindowRect(WindowHandle window, TRect& rect) override;
  std::uint32_t GetWindowStyle(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;

  WindowHandle MascotHandle() override;
  void MoveMascot(std::int32_t left, std::int32_t top) override;
  void SetLayeredAttributes(TColor key, std::uint8_t alpha, std::uint32_t flags) override;
  void PictureChanged() override { pictureChanged_ = true; }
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
  void ReadMonitors();
  void WatchKeys();
  bool KeyDown(const std::vector<KeyCode>& codes);

  XConnection& x_;
  DesktopWindows desktop_;
  MascotWindow* mascot_ = nullptr;
  std::function<void()> onClose_;
  std::function<void()> onAbout_;
  std::function<void(std::uint32_t)> onDpiChange_;
  std::function<bool(WindowHandle)> isOwn_;
  RandomGenerator random_;  // not seeded at start-up
#ifdef MURLA_SCRIPTED_DRAWS
  // Test builds only: draws from the script in MURLA_DRAWS, when it is set.
  std::optional<ScriptedDraws> scriptedDraws_ = ScriptedDrawsFromEnvironment();
#endif
  SoundPlayer sound_;
  std::vector<std::pair<std::string, RgbaImage>> frames_;  // decoded, by name
  bool pictureChanged_ = false;
  TPoint lastCursor_;

  std::vector<KeyCode> control_, shift_, f12_;
  bool keymapValid_ = false;  // read in this tick
  std::array<char, 32> keymap_{};
  int xiOpcode_ = -1;
  bool keysWatched_ = false;   // raw key events arrive
  bool keysChanged_ = true;    // one arrived since the keymap was read
  bool chordKeyHeld_ = false;  // at that reading
  int randrEventBase_ = -1;

  bool monitorsValid_ = false;
  std::vector<TRect> monitors_;
  bool dpiValid_ = false;
  std::uint32_t dpi_ = 96;
};

}  // namespace murla::x11
