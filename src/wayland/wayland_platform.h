// The engine's door to the world on a Wayland desktop: the other windows
// from the desktop's window source, the figure's layer surface, the outputs
// from GDK, the pointer from the surface's own crossings, and the close
// chord from the desktop (a global shortcut the source registers).
#pragma once

#include <cstdint>
#include <vector>

#include "linux/common_platform.h"
#include "wayland/desktop_view.h"
#include "wayland/figure.h"
#include "wayland/window_source.h"

namespace murla::wayland {

// What the platform needs of the program around it.
class PlatformHost {
 public:
  virtual void Quit() = 0;
  virtual void ShowAbout() = 0;

 protected:
  ~PlatformHost() = default;
};

class WaylandPlatform final : public desktop::CommonPlatform {
 public:
  WaylandPlatform(const WindowSource& source, PlatformHost& host);
  WaylandPlatform(const WaylandPlatform&) = delete;
  WaylandPlatform& operator=(const WaylandPlatform&) = delete;

  // The figure, once it exists (nullptr again before it goes).
  void SetFigure(Figure* figure) { figure_ = figure; }
  // After each tick: the window the figure stands on
  // (MascotEngine::SeatWindow). The figure is on every workspace, so while
  // that window is out of sight (on another workspace, minimised) the figure
  // hides with it, as a window on that workspace would, and comes back with
  // it.
  void SetSeatWindow(WindowHandle seat);
  // Reads the outputs again (at start and when they change).
  void ReadDisplays();
  // The desktop's integer scale (see desktop_view.h).
  std::int32_t Factor() const { return factor_; }
  // Whether the window with the keyboard is one of the program's own.
  bool OwnWindowActive() const { return View().IsOwn(View().Active()); }
  // The desktop reported the chord: the next tick sees its keys down, once.
  void LatchChord() { chordLatched_ = true; }
  // A tick begins: it takes the latched chord.
  void BeginTick() {
    chordDown_ = chordLatched_;
    chordLatched_ = false;
  }

  WindowHandle GetNextWindow(WindowHandle window) override;
  bool GetWindowRect(WindowHandle window, TRect& rect) override;
  WindowTraits GetWindowTraits(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;

  WindowHandle MascotHandle() override;
  void MoveMascot(std::int32_t left, std::int32_t top) override;
  void SetMascotOpacity(bool blended, std::uint8_t alpha) override;
  void CloseMascot() override { host_.Quit(); }
  void ShowAboutWindow() override { host_.ShowAbout(); }
  void SetMascotVisible(bool visible) override;
  void SetMascotScale(std::int32_t scale) override;

  std::int32_t VirtualScreenLeft() override;
  Monitor MonitorAt(TPoint point) override;
  WindowHandle GetForegroundWindow() override;
  bool IsDesktopOrOwnWindow(WindowHandle window) override;

  TPoint GetCursorPos() override;
  bool IsKeyDown(ChordKey key) override;

 private:
  DesktopView View() const { return DesktopView(source_.Windows(), factor_); }
  // The figure shown while the engine shows it and its seat is in sight.
  void ShowFigure();

  const WindowSource& source_;
  PlatformHost& host_;
  Figure* figure_ = nullptr;
  bool engineVisible_ = true;  // the engine's word (full-screen courtesy)
  bool seatAway_ = false;      // the seat's window is out of sight
  std::int32_t factor_ = 1;
  std::vector<TRect> monitors_;  // screen pixels
  bool chordLatched_ = false;
  bool chordDown_ = false;
};

}  // namespace murla::wayland
