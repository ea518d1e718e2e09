// What the window system tells of windows, through out-of-context window
// event hooks (SetWinEventHook) on the loop's thread: the callbacks run
// inside the loop's message wait and peeks, note what came and ask for a
// tick. Only whole top-level windows count (OBJID_WINDOW, CHILDID_SELF);
// the caret, the cursor and controls inside windows are dropped at once.
#pragma once

#include <windows.h>

#include <vector>

#include "win32/handles.h"

namespace murla::win32 {

class WindowEvents {
 public:
  // The thread's one listener: the hooks' callbacks have no context of
  // their own and reach it through the thread.
  WindowEvents();
  ~WindowEvents();
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

  // This program's own windows: a move of `mascot` only tells that the
  // system reports moves (TakeOwnMoveHeard); the others (the About window,
  // a message box) shown, hidden, closed or moved ask for a tick. False when
  // the system refuses the hook.
  bool ListenToOwn(HWND mascot);
  // Other programs' windows anywhere on the desktop: the foreground window,
  // a window shown, hidden, closed, reordered, moved or resized, minimised
  // or restored, a drag's start and end, cloaking, a switch of desktop.
  // False when the system refuses a hook.
  bool ListenToDesktop();
  // Every hook off.
  void Stop();

  // The window whose location events are noted for TakeWatchedMoved.
  void Watch(HWND window) { watched_ = window; }

  // Since each was last taken: an event asked for a tick; the system told of
  // a move of the mascot window; of a move of the watched window.
  bool TakeTickAsked();
  bool TakeOwnMoveHeard();
  bool TakeWatchedMoved();

 private:
  static void CALLBACK OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD thread,
                               DWORD time);
  void Note(HWINEVENTHOOK hook, DWORD event, HWND window);
  static OwnedWinEventHook Hook(DWORD first, DWORD last, DWORD process, DWORD flags);

  HWND mascot_ = nullptr;
  HWND watched_ = nullptr;
  OwnedWinEventHook own_;
  std::vector<OwnedWinEventHook> desktop_;
  bool tickAsked_ = false;
  bool ownMoveHeard_ = false;
  bool watchedMoved_ = false;
};

}  // namespace murla::win32
