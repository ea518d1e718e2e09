// Where the perch search gets the other programs' windows on a Wayland
// desktop. A Wayland client cannot see other clients' windows, so each kind
// of desktop has its own way of telling: sway's IPC socket, a KWin script,
// a GNOME Shell extension. Each of them fills the same list, and the
// platform answers the engine's questions (stacking, rectangles, traits,
// visibility, the active window) from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/types.h"

namespace murla::wayland {

// One top-level window as the desktop has it.
struct ListedWindow {
  // The desktop's own id for it; never 0.
  std::uint64_t id = 0;
  // Its frame, title bar and border included, in the desktop's global
  // layout (logical pixels, as the outputs are placed).
  TRect frame;
  // A normal window or a dialog: not a panel, dock, menu, tooltip,
  // notification or the desktop itself.
  bool normal = true;
  // Title bar, sizing border, maximised, and the desktop's word on full screen.
  WindowTraits traits;
  bool minimised = false;
  // On a workspace or virtual desktop that is not shown, or in sway's
  // scratchpad.
  bool elsewhere = false;
  // The window that has the keyboard focus.
  bool active = false;
  // One of this program's own surfaces (KWin lists layer surfaces too).
  bool own = false;
};

// Every top-level window, top of the stacking order first.
struct WindowList {
  std::vector<ListedWindow> windows;
};

class WindowSource {
 public:
  virtual ~WindowSource() = default;

  // How the start-up line names it: "sway IPC", "KWin script".
  virtual const char* Name() const = 0;

  // Connects and reads the first list; false with the reason when it
  // cannot. The source works from GLib's default main context.
  virtual bool Start(std::string& whyNot) = 0;

  // The latest list.
  virtual const WindowList& Windows() const = 0;

  // Undoes whatever Start set up on the desktop (a loaded script, a key
  // binding). Safe to call twice.
  virtual void Stop() = 0;

  // Called from the main loop when the list has changed, and when the
  // desktop reports Ctrl+Shift+F12 (once per press: held keys that repeat
  // call it once).
  void SetHandlers(std::function<void()> changed, std::function<void()> chord) {
    changed_ = std::move(changed);
    chord_ = std::move(chord);
  }

 protected:
  void NotifyChanged() {
    if (changed_) changed_();
  }
  void NotifyChord() {
    if (chord_) chord_();
  }

 private:
  std::function<void()> changed_;
  std::function<void()> chord_;
};

}  // namespace murla::wayland
