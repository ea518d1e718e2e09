// Which of its two sides murla runs on, from the session's environment and
// the desktop's answers: X11 (also through XWayland), or Wayland with a
// window source for the desktop (sway's IPC socket, a KWin script, the
// GNOME Shell extension).
#pragma once

#include <functional>
#include <string>

namespace murla::desktop {

enum class Session { X11, WaylandSway, WaylandKWin, WaylandGnome };

// What the choice reads. The environment variables' values are empty when
// unset.
struct SessionFacts {
  std::string xdgSessionType;  // XDG_SESSION_TYPE
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string display;         // DISPLAY
  std::string swaysock;        // SWAYSOCK
  // Whether KWin owns its name on the session bus; asked only when needed.
  std::function<bool()> kwinAnswers;
  // Whether GNOME Shell owns its name; asked only when KWin does not.
  std::function<bool()> gnomeAnswers;
};

struct SessionChoice {
  Session session = Session::X11;
  // The one line for stderr, without "murla: " or a newline; empty when
  // nothing needs saying (an X11 session).
  std::string line;
};

SessionChoice ChooseSession(const SessionFacts& facts);

// The line when a Wayland side chosen above cannot start (`why`, from the
// window source or the figure) and murla falls back to X11; `display`
// empty when there is no X display to fall back to either.
std::string FallbackLine(Session chosen, const std::string& why, const std::string& display);

// How the line names a Wayland side: "sway IPC", "KWin script", "GNOME Shell
// extension".
const char* SourceName(Session session);

}  // namespace murla::desktop
