// A simulated desktop for the engine's tests: a Z-order of fake windows, a
// clock that is set by hand, scripted random draws, a cursor, a key state,
// in-memory resources and files, and logs of everything the engine does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/ini_file.h"
#include "engine/platform.h"
#include "engine/random.h"

namespace murla::sim {

struct FakeWindow {
  WindowHandle handle = kNoWindow;
  TRect rect;
  WindowTraits traits;
  bool visible = true;
};

// The traits of common windows.
inline const WindowTraits kTitled{.titleBar = true};  // a title bar, no sizing border
inline const WindowTraits kBorderless{};              // a popup without any frame
inline const WindowTraits kSizable{.sizingBorder = true};
inline const WindowTraits kMaximised{.maximised = true};

struct OpacityCall {
  bool blended;
  std::uint8_t alpha;
};

class SimDesktop : public Platform, public DrawSource {
 public:
  SimDesktop();

  // --- The Z-order: zorder[0] is the top. The mascot starts on top. -------
  WindowHandle mascot = 1;
  std::vector<FakeWindow> zorder;
  // Puts a new window at the bottom of the Z-order (or at `index`).
  WindowHandle AddWindow(TRect rect, WindowTraits traits = kTitled, bool visible = true, int index = -1);
  FakeWindow* Find(WindowHandle window);
  void DestroyWindow(WindowHandle window);
  // Called on every GetNextWindow, before it answers: lets a test change the
  // desktop in the middle of a walk.
  std::function<void(WindowHandle from)> onStep;

  // --- Clock ------------------------------------------------------------------
  TickCount now = 0;
  // Added to `now` after every reading, to model time passing during a tick.
  std::uint32_t msPerTickRead = 0;
  // Added to `now` on every step of the Z-order walk.
  std::uint32_t msPerWindowStep = 0;
  // Added to `now` on every step from below the bottom window, so that a
  // walk that finds nothing runs out its time limit as it would for real.
  std::uint32_t msPerStepPastBottom = 1;
  int tickReads = 0;
  // When set, every reading of the clock is logged as "tick".
  bool logTicks = false;

  // --- Random draws -----------------------------------------------------------
  // The draws of the animation (the desktop is its DrawSource too): answers
  // of Uniform(n) in order; once used up, every draw gives 0.
  std::deque<std::int32_t> draws;
  std::vector<std::int32_t> drawRanges;  // the n of every draw made
  int reseeds = 0;

  // --- Input --------------------------------------------------------------------
  TPoint cursor;
  std::set<ChordKey> keysHeld;
  std::vector<ChordKey> keyQueries;

  // --- Resources ----------------------------------------------------------------
  std::map<std::string, RgbaImage> frames;  // the catalogue, filled by the constructor
  std::vector<std::string> framesLoaded;
  std::set<std::string> sounds;              // "MURLE_SOUND_1".."7"
  std::vector<std::string> soundLookups;
  std::vector<std::string> soundsPlayed;

  // --- What happened to the mascot window ---------------------------------------
  // Everything the engine did to the world, in order: "move 30,-126",
  // "load MURLA_A_2", "picture", "sound MURLE_SOUND_3", "alpha 254 keyed+alpha",
  // "close", "about".
  std::vector<std::string> log;
  std::vector<TPoint> moves;
  std::vector<OpacityCall> opacityCalls;
  int pictureChanges = 0;
  int closes = 0;
  int aboutShows = 0;
  bool mascotVisible = true;
  std::int32_t mascotScale = 1;
  std::vector<std::int32_t> scaleChanges;

  // --- Displays and the foreground window -----------------------------------------
  std::int32_t virtualScreenLeft = 0;
  // With `monitors` empty, one monitor of this rectangle and DPI whatever
  // the point; otherwise the one of `monitors` holding the point, or the
  // nearest.
  TRect monitor{0, 0, 1920, 1080};
  std::uint32_t dpi = 96;
  std::vector<Monitor> monitors;
  std::vector<TPoint> monitorQueries;  // the point of every MonitorAt
  WindowHandle foreground = kNoWindow;
  std::set<WindowHandle> desktopOrOwn;  // windows that never count as full-screen

  // --- Files --------------------------------------------------------------------
  std::string exePath = "C:\\Program Files\\Murla\\MurlaWin.exe";
  std::map<std::string, std::string> files;
  std::set<std::string> readOnly;    // paths whose writes fail
  std::set<std::string> unreadable;  // paths that are there but cannot be read

  // --- Start at login -------------------------------------------------------------
  AutostartEntry autostart = AutostartEntry::Absent;
  bool autostartLocked = false;  // writes and removals of the entry fail
  int autostartReads = 0;
  std::string autostartPlace = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Murla";

  // Platform
  TickCount GetTickCount() override;
  WindowHandle GetNextWindow(WindowHandle window) override;
  bool GetWindowRect(WindowHandle window, TRect& rect) override;
  WindowTraits GetWindowTraits(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;
  WindowHandle MascotHandle() override { return mascot; }
  void MoveMascot(std::int32_t left, std::int32_t top) override;
  void SetMascotOpacity(bool blended, std::uint8_t alpha) override;
  void PictureChanged() override;
  void CloseMascot() override;
  void ShowAboutWindow() override;
  void SetMascotVisible(bool visible) override;
  void SetMascotScale(std::int32_t scale) override;
  std::int32_t VirtualScreenLeft() override { return virtualScreenLeft; }
  Monitor MonitorAt(TPoint point) override;
  WindowHandle GetForegroundWindow() override { return foreground; }
  bool IsDesktopOrOwnWindow(WindowHandle window) override {
    return window == mascot || desktopOrOwn.count(window) != 0;
  }
  TPoint GetCursorPos() override { return cursor; }
  bool IsKeyDown(ChordKey key) override;
  std::uint32_t ClockSeed() override { return 0; }
  // DrawSource
  std::int32_t Uniform(std::int32_t n) override;
  void Reseed(std::uint32_t) override { ++reseeds; }
  bool LoadFrame(std::string_view name, RgbaImage& image) override;
  bool PlaySoundResource(std::string_view name) override;
  std::string ExecutablePath() override { return exePath; }
  // Beside the executable, as on Windows.
  std::string SettingsPath() override { return SettingsFilePath(exePath); }
  FileRead ReadFile(const std::string& path, std::string& content) override;
  bool WriteFile(const std::string& path, const std::string& content) override;
  AutostartEntry ReadAutostartEntry() override {
    ++autostartReads;
    return autostart;
  }
  // Logged as "autostart on" or "autostart off", also when it fails.
  bool WriteAutostartEntry(bool on) override;
  std::string AutostartEntryPlace() override { return autostartPlace; }

 private:
  WindowHandle nextHandle_ = 100;
};

// A stand-in frame, 61 by 200: a block of figure pixels whose colour tells
// the frame apart, everything else transparent.
RgbaImage MakeTestFrame(std::uint8_t shade);

// The 14 frame names of the catalogue.
const std::vector<std::string>& FrameNames();

}  // namespace murla::sim
