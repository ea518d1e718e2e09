// The message loop's rest between ticks: sleeps until a message arrives for
// the thread or a number of milliseconds have passed, on a waitable timer of
// its own, so that the program never changes the system's timer resolution.
#pragma once

#include <windows.h>

#include "win32/handles.h"

namespace murla::win32 {

class IdleWait {
 public:
  enum class Woken { kMessage, kTimer, kTimedOut };

  // A high-resolution waitable timer where the system grants one (Windows 10
  // 1803 and later); a plain waitable timer where it refuses the flag; where
  // even that cannot be made, the wait's own time-out does the timing.
  IdleWait();
  IdleWait(const IdleWait&) = delete;
  IdleWait& operator=(const IdleWait&) = delete;

  bool HasTimer() const { return static_cast<bool>(timer_); }
  bool HighResolution() const { return highResolution_; }

  // Returns when input or a message for the thread is waiting (also one that
  // an earlier peek has seen and left in the queue: kMessage), or when the
  // timer runs out after `ms` milliseconds (kTimer; kTimedOut when the wait's
  // own time-out, a little later, came first or there is no timer).
  Woken Wait(DWORD ms);

 private:
  OwnedHandle timer_;
  bool highResolution_ = false;
  bool unwatched_ = false;  // the last rest ended before its timer ran out
};

}  // namespace murla::win32
