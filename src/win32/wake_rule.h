// When the Windows program's loop runs a tick. Free of <windows.h>, so that
// its rule is tested natively (tests/win32_rules).
//
// The loop starts as it always did: it polls, ticking on every pass and
// resting at most the engine's NextTickInMs between passes. It listens to
// the window system's events about its own windows meanwhile; once the
// system has told it of a move of its own window, the events are heard here
// and the loop waits for them instead: it ticks when an event asks for one,
// when the engine's TickDueInMs runs out, and at least every kSafetyMs.
//
// A tick that finds the window it measured (the perch) moved since the tick
// before, with no location event for it in between, makes that window a
// suspect: the loop polls again at once, and when no location event for the
// suspect comes within kGraceMs the events are deaf here and the loop polls
// for the rest of the run. A system that refuses the hooks or the keyboard's
// raw input, or whose keys are found held without a word from it, is deaf
// too.
#pragma once

#include <cstdint>

#include "engine/types.h"

namespace murla::win32 {

class WakeRule {
 public:
  // The longest rest while the loop waits for events: for what no event
  // tells (a window raised without being activated, cloaked, restyled).
  static constexpr std::uint32_t kSafetyMs = 1000;
  // How long a suspect's move may wait for its location event: a window
  // manager's move reaches the hooks tens of milliseconds after the
  // window's new rectangle can be read.
  static constexpr std::uint32_t kGraceMs = 500;

  enum class Mode {
    kProving,  // polling, not yet told of an own move
    kEvents,   // waiting for the events
    kDeaf,     // polling for the rest of the run
  };

  Mode GetMode() const { return mode_; }
  // Whether the loop ticks on every pass and rests NextTickInMs: not yet
  // heard, deaf, or a suspect waiting for its event.
  bool Polls() const { return mode_ != Mode::kEvents || suspect_ != kNoWindow; }

  // The system told of a move of the program's own window.
  void OwnMoveHeard();
  // The hooks or the keyboard's raw input could not be set, or a key of the
  // chord was found held with no raw input ever heard.
  void Refused();

  // After a tick at `now`: `measured` is the window whose rectangle the tick
  // read for the figure's place, `rect` what it read, `heard` whether a
  // location event for that window came since the tick before.
  void Ticked(TickCount now, WindowHandle measured, const TRect& rect, bool heard);

  // How long the loop may rest now: `pollMs` (the engine's NextTickInMs)
  // while it polls; else the engine's `dueMs` (TickDueInMs), cut to the
  // rest of kSafetyMs since the last tick.
  std::uint32_t RestMs(TickCount now, std::uint32_t pollMs, std::uint32_t dueMs) const;

 private:
  Mode mode_ = Mode::kProving;
  TickCount lastTick_ = 0;
  WindowHandle lastMeasured_ = kNoWindow;
  TRect lastRect_;
  WindowHandle suspect_ = kNoWindow;
  TickCount suspectSince_ = 0;
};

}  // namespace murla::win32
