// The one door through which the mascot engine reaches the world, in the
// engine's own terms. Each backend (Win32, X11) implements it with real
// system calls; the simulated desktop of the tests implements it with fake
// windows, a settable clock and logs. The other direction, what a backend
// may ask of the engine, is engine/engine.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/picture.h"
#include "engine/types.h"

namespace murla {

enum class FileRead { Ok, Missing, Failed };

// The system's entry that starts a program when the user logs in, for this
// program: absent (or switched off), one that starts the running
// executable, or one that names another (a copy since moved or removed).
enum class AutostartEntry { Absent, ThisProgram, Other };

// The most bytes a backend's ReadFile reads: a settings file is a few lines,
// and the cap keeps a huge or endless file from eating memory and start-up
// time. A larger file reads as Failed.
inline constexpr std::size_t kMaxReadSize = 16u << 20;  // 16 MiB

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Clock ---------------------------------------------------------------
  // Milliseconds since system start; wraps at 2^32.
  virtual TickCount GetTickCount() = 0;

  // --- The window system, for the perch search ---------------------------
  // The top-level window just below `window` in the Z-order; kNoWindow below
  // the bottom one, from kNoWindow and from a handle that names no window.
  virtual WindowHandle GetNextWindow(WindowHandle window) = 0;
  // The window's screen rectangle. False, with `rect` untouched, for a handle
  // that names no window.
  virtual bool GetWindowRect(WindowHandle window, TRect& rect) = 0;
  // What the window's frame and state say about it; all false (and no word
  // on full screen) for a handle that names no window.
  virtual WindowTraits GetWindowTraits(WindowHandle window) = 0;
  // Whether the window is shown to the user; false for kNoWindow.
  virtual bool IsWindowVisible(WindowHandle window) = 0;

  // --- The mascot window ---------------------------------------------------
  virtual WindowHandle MascotHandle() = 0;
  // Moves the window without activating it or changing its Z-order place.
  virtual void MoveMascot(std::int32_t left, std::int32_t top) = 0;
  // The window's opacity: while `blended`, the whole window is shown at
  // `alpha` (255 opaque); otherwise fully opaque. The key colour (kKeyColour)
  // is invisible and lets clicks through for the window's whole life, which
  // the backend sets up when it makes the window.
  virtual void SetMascotOpacity(bool blended, std::uint8_t alpha) = 0;
  // The window picture has changed; the window shows it at its next paint.
  virtual void PictureChanged() = 0;
  // Asks the application to quit once control is back in its message loop.
  virtual void CloseMascot() = 0;
  // Shows the About window, or raises and activates it when it is shown.
  virtual void ShowAboutWindow() = 0;

  // Shows or hides the mascot window, never activating it.
  virtual void SetMascotVisible(bool visible) = 0;
  // The window takes the size of the picture at `scale` (1 to 5, see
  // engine/scale.h): 250*scale pixels square, each picture pixel shown as an
  // exact scale-by-scale block.
  virtual void SetMascotScale(std::int32_t scale) = 0;

  // --- Displays --------------------------------------------------------------
  // The left edge of the virtual screen, the union of all monitors; 0 with
  // one monitor.
  virtual std::int32_t VirtualScreenLeft() = 0;
  // The monitor holding `point`, or the one nearest to it: its rectangle and
  // its dots per inch (96 is 100 %). The engine asks about the figure's seat
  // (engine/scale.h), for the display scale and the full-screen courtesy.
  virtual Monitor MonitorAt(TPoint point) = 0;

  // --- The foreground window, for the full-screen courtesy -------------------
  // The window the user works in (the active window); kNoWindow when none.
  virtual WindowHandle GetForegroundWindow() = 0;
  // Whether the window belongs to the desktop itself (the desktop window, the
  // shell's wallpaper and icon windows) or to this program: such a window is
  // never a full-screen program.
  virtual bool IsDesktopOrOwnWindow(WindowHandle window) = 0;

  // --- Input ---------------------------------------------------------------
  virtual TPoint GetCursorPos() = 0;
  // Whether the key is held at this moment, whichever program has the focus.
  virtual bool IsKeyDown(ChordKey key) = 0;

  // --- Random numbers ------------------------------------------------------
  // A fresh seed for the animation's random generator, from a
  // high-resolution clock.
  virtual std::uint32_t ClockSeed() = 0;

  // --- Resources of the program -------------------------------------------
  // Decodes the frame picture of that name into `image`. False, with `image`
  // untouched, when there is no such picture or it cannot be decoded.
  virtual bool LoadFrame(std::string_view name, RgbaImage& image) = 0;
  // Starts playing the sound clip of that name in the background, cutting
  // off the clip that plays. False when there is no such clip.
  virtual bool PlaySoundResource(std::string_view name) = 0;

  // --- Files -----------------------------------------------------------------
  // The full path of the running executable, UTF-8.
  virtual std::string ExecutablePath() = 0;
  // The full path of the settings file, UTF-8: where this system keeps a
  // program's settings (beside the executable on Windows, SettingsFilePath).
  virtual std::string SettingsPath() = 0;
  // The whole content of a file. Missing when there is no such file (or
  // folder on its path); Failed when it is there but cannot be read whole,
  // so that a write must not replace it. `content` is touched only when Ok.
  virtual FileRead ReadFile(const std::string& path, std::string& content) = 0;
  // Replaces the file's content; false, with the file as it was, on failure.
  virtual bool WriteFile(const std::string& path, const std::string& content) = 0;

  // --- Start at login ----------------------------------------------------------
  // The system's own entry for this program, read afresh at each call.
  virtual AutostartEntry ReadAutostartEntry() = 0;
  // `on`: makes the entry start the running executable at login, replacing
  // one that names another; off: the program no longer starts at login.
  // False when the entry cannot be written or removed.
  virtual bool WriteAutostartEntry(bool on) = 0;
  // Where the entry lives, UTF-8, as the error box and the help name it: a
  // file's path, a registry value's full name.
  virtual std::string AutostartEntryPlace() = 0;
};

}  // namespace murla
