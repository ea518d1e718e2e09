// A desktop that reports the close chord through a global shortcut (KWin's
// registerShortcut, GNOME Shell's accelerators) reports it again for each
// key repeat while the keys are held: the first report after the repeat
// delay, then one every repeat interval. A report is a new press only after
// a quiet spell longer than any repeat delay; a second press within it is
// one press with the first (for a chord that closes the figure, no loss).
#pragma once

#include <cstdint>

namespace murla::wayland {

class ChordPresses {
 public:
  static constexpr std::int64_t kQuietMs = 2000;

  // Whether a report at this moment (any monotonic milliseconds) is a new
  // press.
  bool IsNewPress(std::int64_t nowMs) {
    bool fresh = !heard_ || nowMs - last_ > kQuietMs;
    heard_ = true;
    last_ = nowMs;
    return fresh;
  }

 private:
  bool heard_ = false;
  std::int64_t last_ = 0;
};

}  // namespace murla::wayland
