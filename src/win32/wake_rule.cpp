/*
 * Moves the wake rule between its modes: an own move turns proving into events, a refusal makes it
 * deaf, and ticks raise, clear or convict suspects.
 */
#include "win32/wake_rule.h"

#include <algorithm>

namespace murla::win32 {

void WakeRule::OwnMoveHeard() {
  if (mode_ == Mode::kProving) mode_ = Mode::kEvents;
}

void WakeRule::Refused() {
  mode_ = Mode::kDeaf;
  suspect_ = kNoWindow;
}

void WakeRule::Ticked(TickCount now, WindowHandle measured, const TRect& rect, bool heard) {
  lastTick_ = now;
  if (mode_ == Mode::kEvents) {
    if (suspect_ != kNoWindow) {
      if (measured != suspect_ || heard) {
        // Its event came late, or another window is measured now and tells nothing.
        suspect_ = kNoWindow;
      } else if (TicksSince(now, suspectSince_) > kGraceMs) {
        Refused();
      }
    } else if (measured != kNoWindow && measured == lastMeasured_ && rect != lastRect_ && !heard) {
      suspect_ = measured;
      suspectSince_ = now;
    }
  }
  lastMeasured_ = measured;
  lastRect_ = rect;
}

std::uint32_t WakeRule::RestMs(TickCount now, std::uint32_t pollMs, std::uint32_t dueMs) const {
  if (Polls()) return pollMs;
  const std::uint32_t since = TicksSince(now, lastTick_);
  // With 700 ms since the last tick and 900 ms due, this gives min(900, 300) = 300.
  return std::min(dueMs, since >= kSafetyMs ? 0 : kSafetyMs - since);
}

}  // namespace murla::win32
