#include "win32/idle_wait.h"

namespace murla::win32 {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

constexpr DWORD kTimerAccess = TIMER_MODIFY_STATE | SYNCHRONIZE;

// How much later than the timer the wait gives up by itself: only a timer
// that failed to run out is ever cut short by it.
constexpr DWORD kTimeOutMargin = 50;

}  // namespace

IdleWait::IdleWait() {
  // Systems before Windows 10 1803, and Wine 8, refuse the flag with
  // ERROR_INVALID_PARAMETER; a plain timer then does.
  timer_.Reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, kTimerAccess));
  highResolution_ = static_cast<bool>(timer_);
  if (!timer_) timer_.Reset(CreateWaitableTimerExW(nullptr, nullptr, 0, kTimerAccess));
}

IdleWait::Woken IdleWait::Wait(DWORD ms) {
  LARGE_INTEGER due{};
  due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;  // relative, in units of 100 ns
  // A rest that a message ended leaves its timer to run out unwatched, and
  // Wine keeps that signal through SetWaitableTimer: it is taken first, so
  // that it cannot end this rest at once.
  const HANDLE timer = timer_.Get();
  if (unwatched_) WaitForSingleObject(timer, 0);
  const bool armed = timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  const DWORD count = armed ? 1 : 0;
  const DWORD timeOut = armed ? ms + kTimeOutMargin : ms;
  const DWORD woken =
      MsgWaitForMultipleObjectsEx(count, armed ? &timer : nullptr, timeOut, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  unwatched_ = armed && woken != WAIT_OBJECT_0;
  if (armed && woken == WAIT_OBJECT_0) return Woken::kTimer;
  if (woken == WAIT_OBJECT_0 + count) return Woken::kMessage;
  return Woken::kTimedOut;
}

}  // namespace murla::win32
