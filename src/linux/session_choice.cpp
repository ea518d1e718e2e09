/*
 * Picks the desktop side from environment facts in a fixed order: no Wayland display means X11;
 * otherwise SWAYSOCK, then KWin's answer, then GNOME Shell's, and X11 through XWayland when none
 * applies. Each choice carries the stderr line to print. The X11 fallback wording is shared with
 * FallbackLine, for a Wayland side that fails after being chosen.
 */
#include "linux/session_choice.h"

namespace murla::desktop {
namespace {

// What X11 through XWayland cannot do on a Wayland desktop.
constexpr const char* kXWaylandLimits =
    "through XWayland it sits on X11 windows only, and its rectangle takes the clicks meant for native windows";

std::string X11Fallback(const std::string& why, const std::string& display) {
  // Two wordings: with no DISPLAY there is nothing to fall back to; otherwise the display and
  // XWayland's limits are named.
  if (display.empty()) return "on Wayland, but " + why + ", and there is no X display (DISPLAY) to fall back to";
  return "on Wayland, but " + why + "; falling back to X11 (DISPLAY " + display + "): " + kXWaylandLimits;
}

}  // namespace

const char* SourceName(Session session) {
  switch (session) {
    case Session::WaylandSway: return "sway IPC";
    case Session::WaylandKWin: return "KWin script";
    case Session::WaylandGnome: return "GNOME Shell extension";
    case Session::X11: break;
  }
  return "X11";
}

SessionChoice ChooseSession(const SessionFacts& facts) {
  const bool wayland = !facts.waylandDisplay.empty();
  if (!wayland) {
    // An X11 session, or a Wayland session type without a Wayland display to
    // reach: X11, as always.
    if (facts.xdgSessionType == "wayland")
      return {Session::X11, "XDG_SESSION_TYPE is wayland, but WAYLAND_DISPLAY is unset; using X11"};
    // A plain X11 session gets an empty line, so nothing is printed.
    return {Session::X11, {}};
  }
  if (!facts.swaysock.empty()) {
    return {Session::WaylandSway, "on Wayland (" + facts.waylandDisplay +
                                      "): a layer-shell figure, windows from sway IPC (SWAYSOCK)"};
  }
  // The probes are called only when reached: a null function counts as no, and gnomeAnswers runs
  // only when neither sway nor KWin matched.
  if (facts.kwinAnswers && facts.kwinAnswers()) {
    return {Session::WaylandKWin, "on Wayland (" + facts.waylandDisplay +
                                      "): a layer-shell figure, windows from a KWin script (org.kde.KWin answers)"};
  }
  if (facts.gnomeAnswers && facts.gnomeAnswers()) {
    return {Session::WaylandGnome,
            "on Wayland (" + facts.waylandDisplay +
                "): the figure and the windows from the GNOME Shell extension murla@murla (org.gnome.Shell answers)"};
  }
  return {Session::X11, X11Fallback("neither sway (no SWAYSOCK), KWin (no org.kde.KWin on the session bus) nor GNOME "
                                    "Shell (no org.gnome.Shell) tells of its windows",
                                    facts.display)};
}

std::string FallbackLine(Session chosen, const std::string& why, const std::string& display) {
  return X11Fallback(std::string(SourceName(chosen)) + " cannot start (" + why + ")", display);
}

}  // namespace murla::desktop
