// What a backend may ask of the mascot engine, and all it may ask: the
// backend's side of the boundary whose other side is Platform
// (engine/platform.h). A backend makes one MascotEngine over its Platform,
// forwards the window system's events to it in these neutral terms and draws
// what it describes (the picture, the place, the menu). Whatever a call
// throws is an error for the application's default error box.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/form1.h"
#include "engine/menu.h"
#include "engine/platform.h"
#include "engine/random.h"
#include "engine/types.h"

namespace murla {

class MascotEngine {
 public:
  MascotEngine(Platform& platform, DrawSource& draws) : form_(platform, draws) {}
  MascotEngine(const MascotEngine&) = delete;
  MascotEngine& operator=(const MascotEngine&) = delete;

  // --- Life -------------------------------------------------------------------
  // Reads the settings and puts up the first frame; the window does not
  // exist yet (make it at Place() and Scale()).
  void Create() { form_.FormCreate(); }
  // The backend has made the window: the engine applies its opacity and
  // asks for the scale of the monitor under it.
  void WindowCreated() { form_.HandleCreated(); }
  // The program ends: frees the frame and the settings. Nothing is written.
  void Destroy() { form_.FormDestroy(); }

  // --- Events -----------------------------------------------------------------
  // One tick: the close chord, the perch, the placement, the full-screen
  // courtesy, the animation, the fade.
  void Tick() { form_.Timer1Timer(); }
  // Someone else (another program, the system after a display change) has
  // moved the window to (left, top); the next tick puts it back on its perch.
  void MovedFromOutside(std::int32_t left, std::int32_t top) { form_.WindowMoved(left, top); }
  // The monitors, or a monitor's DPI, have changed: the window takes the
  // scale of the monitor under the figure at once.
  void DisplayChanged() { form_.DisplayChanged(); }
  // An item of the context menu was chosen.
  void MenuCommandChosen(MenuCommand command) { form_.MenuCommandChosen(command); }
  // The window system asks the mascot to close (the window's close command).
  void CloseAsked() { form_.Close(); }

  // --- When to tick -------------------------------------------------------------
  // For a loop that polls the desktop (ticks every few milliseconds, the
  // Windows program): how long it may sleep before the next tick could
  // change anything; 0 when a tick must follow at once.
  std::uint32_t NextTickInMs(TickCount now) const { return form_.IdleWaitMs(now); }
  // For a loop that sleeps until the window system reports a change that a
  // tick reads (the stacking order, a window's place, size, state or
  // desktop, the active window, the displays, the pointer crossing the
  // figure while fading is on, a key of the chord) and ticks at once after
  // one: how long it may sleep with no such event before the engine needs a
  // tick; 0 when one must follow at once, kNoTickDue when only an event can
  // make a tick do anything. The loop may tick more often than this, never
  // less.
  static constexpr std::uint32_t kNoTickDue = TForm1::kNoTickDue;
  std::uint32_t TickDueInMs(TickCount now) const { return form_.TickDueInMs(now); }
  // For a loop that learns of moves from the window system and checks that
  // it does: the window the last tick found to sit on (the next tick reads
  // its rectangle), and the rectangle that the last tick read of the window
  // found before it (where the figure sits now). A tick whose read fails
  // leaves the rectangle as it was.
  WindowHandle Perch() const { return form_.PerchWindow(); }
  TRect PerchRect() const { return form_.PerchRect(); }
  // Whether fading is on: only then does the pointer on the figure matter.
  bool Fading() const { return form_.AlphaBlend(); }

  // --- What to show ---------------------------------------------------------------
  // The window picture; the window shows its top Width() by Height() points
  // at Scale(), each an exact block of screen pixels.
  const TBitmap& Picture() const { return form_.Picture(); }
  TPoint Place() const { return TPoint{form_.Left(), form_.Top()}; }
  std::int32_t Scale() const { return form_.Scale(); }
  // The window's side in screen pixels.
  std::int32_t Side() const { return form_.Width(); }
  bool Visible() const { return form_.Visible(); }
  // The window the figure stands on: the one whose rectangle gave Place()
  // (the perch found a tick before). It stays named while no other window
  // takes its place, also when it is hidden or gone; kNoWindow before the
  // first. A backend whose figure the window system does not hide with
  // that window (a figure on every workspace) hides it while that window
  // is not shown.
  WindowHandle SeatWindow() const { return form_.SeatWindow(); }
  // The context menu's items as they read now, the start-at-login entry
  // read afresh: ask for them each time the menu opens.
  std::vector<MenuItem> Menu() {
    form_.MenuOpening();
    return form_.Menu();
  }

 private:
  TForm1 form_;
};

}  // namespace murla
