/*
 * Turns window properties already read from the server into the answers the perch search needs,
 * without calling the server. WindowTypeOf sorts a _NET_WM_WINDOW_TYPE list. IsShownNormalWindow
 * and TraitsOf read a filled WindowFacts. FrameRect widens or narrows a client rectangle by frame
 * and shadow extents in 64-bit arithmetic, then clamps the result back into 32 bits.
 */
#include "x11/window_rules.h"

#include <algorithm>

namespace murla::x11 {
namespace {

// _MOTIF_WM_HINTS fields.
constexpr std::uint32_t kMotifHasDecorations = 1u << 1;
constexpr std::uint32_t kDecorAll = 1u << 0;
constexpr std::uint32_t kDecorBorder = 1u << 1;
constexpr std::uint32_t kDecorResize = 1u << 2;
constexpr std::uint32_t kDecorTitle = 1u << 3;

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFFu;

// Whether the window manager draws the decoration `bit`: without a
// decorations hint it draws everything; with "all" set the other bits name
// what it leaves off, without it they name what it draws.
bool Decorated(const WindowFacts& f, std::uint32_t bits) {
  // No Motif hints, or hints without the decorations flag, mean everything is drawn. Example:
  // decorations all|title, asked about the title, finds it listed with all set, so there is no
  // title bar; decorations border alone leaves the title unlisted, so there is no title bar
  // either.
  if (!f.hasMotifHints || (f.motifFlags & kMotifHasDecorations) == 0) return true;
  const bool listed = (f.motifDecorations & bits) != 0;
  return (f.motifDecorations & kDecorAll) != 0 ? !listed : listed;
}

std::int32_t Clamp(std::int64_t v) {
  // Clamping keeps very large positions or extents from wrapping when narrowed to 32 bits.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

WindowFacts::Type WindowTypeOf(const std::vector<unsigned long>& types, unsigned long normal, unsigned long dialog) {
  if (types.empty()) return WindowFacts::Type::Unset;
  // Normal is looked for first, so a list naming both normal and dialog gives Normal.
  if (std::find(types.begin(), types.end(), normal) != types.end()) return WindowFacts::Type::Normal;
  if (std::find(types.begin(), types.end(), dialog) != types.end()) return WindowFacts::Type::Dialog;
  return WindowFacts::Type::Other;
}

bool IsShownNormalWindow(const WindowFacts& f) {
  if (!f.viewable || f.hidden || f.iconic) return false;
  if (f.type == WindowFacts::Type::Other) return false;
  // The desktop test applies only when both desktops are known; a window on every desktop always
  // passes it.
  if (f.hasDesktop && f.desktop != kAllDesktops && f.hasCurrentDesktop && f.desktop != f.currentDesktop) return false;
  return true;
}

WindowTraits TraitsOf(const WindowFacts& f, bool managed) {
  WindowTraits traits;
  traits.titleBar = f.clientDecorated || Decorated(f, kDecorTitle);
  // The size counts as fixed only when both size hints exist and match, e.g. minimum and maximum
  // both 400x300.
  const bool fixedSize = f.hasMinSize && f.hasMaxSize && f.minWidth == f.maxWidth && f.minHeight == f.maxHeight;
  // With two bits asked at once, the border counts as drawn under the "listed" rule if either bit
  // is named.
  traits.sizingBorder = !fixedSize && (f.clientDecorated || Decorated(f, kDecorBorder | kDecorResize));
  traits.maximised = f.maximizedVert && f.maximizedHorz;
  if (managed) traits.fullScreen = f.fullScreen;
  return traits;
}

TRect FrameRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const Extents& frame,
                const Extents& shadow) {
  // Example: a client area at x=100 with a 4-pixel frame and no shadow gives left 96; a
  // client-decorated window at 100 with a 20-pixel shadow and no frame gives 120.
  const std::int64_t left = std::int64_t{x} - frame.left + shadow.left;
  const std::int64_t top = std::int64_t{y} - frame.top + shadow.top;
  const std::int64_t right = std::int64_t{x} + width + frame.right - shadow.right;
  const std::int64_t bottom = std::int64_t{y} + height + frame.bottom - shadow.bottom;
  return TRect{Clamp(left), Clamp(top), Clamp(right), Clamp(bottom)};
}

}  // namespace murla::x11
