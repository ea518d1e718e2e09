// idle_wait_checks.exe: the message loop's rest between ticks (IdleWait),
// checked under Wine from inside one process: which event ends each wait, not
// how long it takes. Prints each failure and "passed" at the end; exit code 1
// on failure.
#include <windows.h>

#include <cstdio>
#include <thread>

#include "e2e/common/checks.h"
#include "win32/idle_wait.h"

using murla::win32::IdleWait;

namespace {

const char* Name(IdleWait::Woken woken) {
  switch (woken) {
    case IdleWait::Woken::kMessage: return "a message";
    case IdleWait::Woken::kTimer: return "the timer";
    case IdleWait::Woken::kTimedOut: return "the time-out";
  }
  return "?";
}

constexpr UINT kPing = WM_APP + 1;

int Drain() {
  int n = 0;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) n += m.message == kPing;
  return n;
}

// Posts a message to `thread` after `ms`, from a thread of its own.
std::thread PostLater(DWORD thread, DWORD ms) {
  return std::thread([thread, ms] {
    Sleep(ms);
    PostThreadMessageW(thread, kPing, 0, 0);
  });
}

}  // namespace

int main() {
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread's message queue
  const DWORD self = GetCurrentThreadId();
  IdleWait rest;
  std::printf("waitable timer: %s\n", !rest.HasTimer() ? "none" : rest.HighResolution() ? "high resolution" : "plain");
  CHECK(rest.HasTimer(), "a waitable timer is made, with or without the high-resolution flag");

  // Nothing waiting: the timer ends each rest, again and again (it re-arms).
  for (int i = 0; i < 20; ++i) {
    const IdleWait::Woken woken = rest.Wait(3);
    CHECK(woken == IdleWait::Woken::kTimer, "rest %d with an empty queue ended by %s", i, Name(woken));
  }

  // A message already waiting ends the rest at once, whether or not a peek
  // has already seen it; the message stays for the loop.
  struct Case {
    const char* what;
    bool peeked;
  };
  for (const Case& c : {Case{"a message not yet seen", false}, Case{"a message a peek has seen", true}}) {
    PostThreadMessageW(self, kPing, 0, 0);
    if (c.peeked) PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    const IdleWait::Woken woken = rest.Wait(60000);
    CHECK(woken == IdleWait::Woken::kMessage, "%s: the rest ended by %s", c.what, Name(woken));
    CHECK(Drain() == 1, "%s: the message is still there for the loop", c.what);
  }

  // A message that arrives during a long rest ends it.
  {
    std::thread poster = PostLater(self, 100);
    const IdleWait::Woken woken = rest.Wait(60000);
    poster.join();
    CHECK(woken == IdleWait::Woken::kMessage, "a message arriving during the rest: ended by %s", Name(woken));
    Drain();
  }

  // A rest that a message ended leaves its timer to run out unwatched; the
  // next rest must not take that old signal for its own end.
  {
    PostThreadMessageW(self, kPing, 0, 0);
    CHECK(rest.Wait(5) == IdleWait::Woken::kMessage, "the short rest is ended by the message");
    Drain();
    Sleep(50);  // the short rest's timer runs out meanwhile
    std::thread poster = PostLater(self, 200);
    const IdleWait::Woken woken = rest.Wait(60000);
    poster.join();
    CHECK(woken == IdleWait::Woken::kMessage, "the rest after an interrupted one: ended by %s", Name(woken));
    Drain();
  }

  return murla::e2e::ChecksResult();
}
