/*
 * Answers the engine's platform questions on a Wayland desktop. Window questions go to a
 * DesktopView built anew on each call from the source's latest list and factor_, so answers always
 * reflect the newest list. Mascot calls go to the Figure, and they do nothing while figure_ is
 * null. Monitors come from GDK, and key state comes from a chord latched between ticks.
 */
#include "wayland/wayland_platform.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <limits>

#include "engine/scale.h"

namespace murla::wayland {

WaylandPlatform::WaylandPlatform(const WindowSource& source, PlatformHost& host) : source_(source), host_(host) {
  ReadDisplays();
}

void WaylandPlatform::ReadDisplays() {
  // One scale for the whole desktop: the largest output scale.
  GdkDisplay* display = gdk_display_get_default();
  // Without a default display the count is 0, which leaves factor_ at 1 and falls through to the
  // fallback monitor below.
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  factor_ = 1;
  for (int i = 0; i < count; ++i)
    factor_ = std::max(factor_, gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, i)));
  monitors_.clear();
  for (int i = 0; i < count; ++i) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    monitors_.push_back(ToScreen(TRect{r.x, r.y, r.x + r.width, r.y + r.height}, factor_));
  }
  // This keeps monitors_ non-empty, which VirtualScreenLeft's front() relies on. At factor 2 the
  // fallback monitor is 2048 by 1536.
  if (monitors_.empty()) monitors_.push_back(TRect{0, 0, 1024 * factor_, 768 * factor_});
}

WindowHandle WaylandPlatform::GetNextWindow(WindowHandle window) { return View().Next(window); }

bool WaylandPlatform::GetWindowRect(WindowHandle window, TRect& rect) {
  // The figure is not in the desktop's list, so its rectangle comes from the figure itself.
  if (window == kFigureHandle && figure_ != nullptr) {
    rect = figure_->Rect();
    return true;
  }
  return View().Rect(window, rect);
}

WindowTraits WaylandPlatform::GetWindowTraits(WindowHandle window) { return View().Traits(window); }

bool WaylandPlatform::IsWindowVisible(WindowHandle window) { return View().Shown(window); }

WindowHandle WaylandPlatform::MascotHandle() { return kFigureHandle; }

void WaylandPlatform::MoveMascot(std::int32_t left, std::int32_t top) {
  if (figure_ != nullptr) figure_->Move(TPoint{left, top});
}

void WaylandPlatform::SetMascotOpacity(bool blended, std::uint8_t alpha) {
  // Without blending the figure is fully opaque, whatever alpha is passed.
  if (figure_ != nullptr) figure_->SetAlpha(blended ? alpha : 255);
}

void WaylandPlatform::SetMascotVisible(bool visible) {
  engineVisible_ = visible;
  ShowFigure();
}

void WaylandPlatform::SetSeatWindow(WindowHandle seat) {
  // Judged from the list as it is at this call, and kept until the next call.
  seatAway_ = View().Away(seat);
  ShowFigure();
}

void WaylandPlatform::ShowFigure() {
  // The figure shows only when the engine wants it and its seat is in sight.
  if (figure_ != nullptr) figure_->SetVisible(engineVisible_ && !seatAway_);
}

void WaylandPlatform::SetMascotScale(std::int32_t scale) {
  if (figure_ != nullptr) figure_->SetScale(scale);
}

std::int32_t WaylandPlatform::VirtualScreenLeft() {
  std::int32_t left = monitors_.front().Left;
  // The leftmost left edge over all monitors.
  for (const TRect& m : monitors_) left = std::min(left, m.Left);
  return left;
}

Monitor WaylandPlatform::MonitorAt(TPoint point) {
  // The DPI is the base DPI times the one desktop-wide factor, so every monitor reports the same
  // DPI.
  return Monitor{desktop::NearestRect(monitors_, point), kBaseDpi * static_cast<std::uint32_t>(factor_)};
}

WindowHandle WaylandPlatform::GetForegroundWindow() { return View().Active(); }

bool WaylandPlatform::IsDesktopOrOwnWindow(WindowHandle window) { return View().IsDesktopOrOwn(window); }

TPoint WaylandPlatform::GetCursorPos() {
  // A Wayland client learns of the pointer only over its own surfaces; off
  // the figure, it is somewhere else.
  if (figure_ != nullptr && figure_->PointerOn()) return figure_->Pointer();
  constexpr std::int32_t kElsewhere = std::numeric_limits<std::int32_t>::min();
  // Both coordinates are the smallest int32, as a position no monitor contains.
  return TPoint{kElsewhere, kElsewhere};
}

// Every key gives the same answer: down only during the tick after LatchChord.
bool WaylandPlatform::IsKeyDown(ChordKey) { return chordDown_; }

}  // namespace murla::wayland
