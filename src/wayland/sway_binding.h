// The close chord on sway: a key binding the program adds over IPC while it
// runs, whose "nop" command comes back as a binding event.
//
// Sway tells bindings apart by their keys and by the flags --release,
// --locked, --inhibited, --input-device and the group, not by their command
// (bind.c's binding_key_compare): a bindsym of the same keys and flags
// replaces a binding, and unbindsym removes it whoever made it. So:
// - the program adds nothing when the configuration binds Ctrl+Shift+F12
//   already (sway_config.h finds every such binding);
// - its binding carries --locked, which a binding of the user's hardly has:
//   adding it never replaces a plain binding that the configuration reading
//   missed (one added at run time, one in a file the program cannot read),
//   and removing it never removes one. In the default state sway runs the
//   first of two such bindings, which is the user's (configuration bindings
//   come first). A side effect: the chord also works while the screen is
//   locked;
// - murlas on one sway share the binding (ChordShare), and the last to end
//   removes it.
#pragma once

#include <string>
#include <string_view>

namespace murla::wayland::sway {

// The binding's command, seen again in the binding event.
inline constexpr const char* kChordCommand = "nop murla-chord";
// Added at start; --no-repeat: a held chord runs it once.
inline constexpr const char* kBindChord = "bindsym --no-repeat --locked Ctrl+Shift+F12 nop murla-chord";
// Removed at exit, by the last program that shares it.
inline constexpr const char* kUnbindChord = "unbindsym --locked Ctrl+Shift+F12";

// Whether a binding event (its JSON text) is the chord's command.
bool IsChordEvent(std::string_view event);

// The programs that use the chord's binding on one sway: each holds a
// shared lock (flock) on a file in $XDG_RUNTIME_DIR named after sway's
// socket while it runs; the one that can have it alone is the last.
class ChordShare {
 public:
  explicit ChordShare(const std::string& socketPath);
  ChordShare(const ChordShare&) = delete;
  ChordShare& operator=(const ChordShare&) = delete;
  ~ChordShare() { Leave(); }

  // Takes a share before the binding is added; waits (at most a few
  // seconds) while the last program removes its binding. False when the
  // file cannot be used: the program then shares nothing, as before.
  bool Join();
  // Whether no other program shares the binding: the program is the last,
  // and holds the lock alone until Leave, while it removes the binding.
  bool Last();
  void Leave();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace murla::wayland::sway
