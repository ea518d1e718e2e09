// The engine's door to the world, built on Xlib, GdkPixbuf and PulseAudio.
#pragma once

// The engine's headers come before Xlib's, whose macros (Below) would
// otherwise rename the engine's own names.
#include "engine/platform.h"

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

// What the platform needs of the program around it.
class PlatformHost {
 public:
  // Ends the program once control is back in its loop.
  virtual void Quit() = 0;
  virtual void ShowAbout() = 0;
  // Whether the window is one of the program's other windows (the About
  // window, its frame, the menu).
  virtual bool OwnsWindow(WindowHandle window) const = 0;

 protected:
  ~PlatformHost() = default;
};

class X11Platform final : public Platform {
 public:
  X11Platform(XConnection& x, PlatformHost& host);
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  // The mascot window, once it exists (nullptr again before it goes).
  void SetMascotWindow(MascotWindow* window);

  // What an event means for the engine.
  struct EventMeaning {
    bool displaysChanged = false;  // the monitors or the desktop's DPI (Xft.dpi)
    bool tickNeeded = false;       // something a tick reads may have changed
  };
  // Every event of the connection, before the windows see it.
  EventMeaning HandleEvent(const XEvent& event);
  // Whether a key of the chord going down or up comes as an event (XInput
  // raw key events); without them the key state changes unseen between ticks.
  bool WatchesKeys() const { return keysWatched_; }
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
  WindowTraits GetWindowTraits(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;

  WindowHandle MascotHandle() override;
  void MoveMascot(std::int32_t left, std::int32_t top) override;
  void SetMascotOpacity(bool blended, std::uint8_t alpha) override;
  void PictureChanged() override { pictureChanged_ = true; }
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
  // murla.desktop in the user's autostart folder (x11/autostart.h).
  AutostartEntry ReadAutostartEntry() override;
  bool WriteAutostartEntry(bool on) override;
  std::string AutostartEntryPlace() override;

 private:
  void ReadMonitors();
  // Xft.dpi, as the desktop sets it in the root's resources; 96 without.
  std::uint32_t DesktopDpi();
  void WatchKeys();
  // Whether a raw key event is about a key of the chord (or cannot be read).
  bool IsChordKeyEvent(const XEvent& event);
  bool KeyDown(const std::vector<KeyCode>& codes);

  XConnection& x_;
  DesktopWindows desktop_;
  PlatformHost& host_;
  MascotWindow* mascot_ = nullptr;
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
