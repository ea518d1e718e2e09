#include "win32/window_events.h"

#include <utility>

namespace murla::win32 {
namespace {

#ifndef EVENT_OBJECT_CLOAKED
constexpr DWORD EVENT_OBJECT_CLOAKED = 0x8017;
constexpr DWORD EVENT_OBJECT_UNCLOAKED = 0x8018;
#endif

// The listener of the loop's thread (WindowEvents' constructor).
thread_local WindowEvents* tListener = nullptr;

// Whether a window event names a whole top-level window, or a window that
// is gone already (an out-of-context event comes after the fact).
bool IsTopLevel(HWND window) { return !IsWindow(window) || GetAncestor(window, GA_ROOT) == window; }

}  // namespace

WindowEvents::WindowEvents() { tListener = this; }

WindowEvents::~WindowEvents() {
  Stop();
  if (tListener == this) tListener = nullptr;
}

OwnedWinEventHook WindowEvents::Hook(DWORD first, DWORD last, DWORD process, DWORD flags) {
  return OwnedWinEventHook(
      SetWinEventHook(first, last, nullptr, &WindowEvents::OnEvent, process, 0, WINEVENT_OUTOFCONTEXT | flags));
}

bool WindowEvents::ListenToOwn(HWND mascot) {
  mascot_ = mascot;
  // Shown, hidden, closed, reordered ... moved: the events from
  // EVENT_OBJECT_DESTROY to EVENT_OBJECT_LOCATIONCHANGE of this process.
  own_ = Hook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_LOCATIONCHANGE, GetCurrentProcessId(), 0);
  return static_cast<bool>(own_);
}

bool WindowEvents::ListenToDesktop() {
  static constexpr DWORD kRanges[][2] = {
      {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND},
      {EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MOVESIZEEND},
      {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND},
      {EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH},
      {EVENT_OBJECT_DESTROY, EVENT_OBJECT_REORDER},  // destroy, show, hide, reorder
      {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE},
      {EVENT_OBJECT_CLOAKED, EVENT_OBJECT_UNCLOAKED},
  };
  desktop_.clear();
  for (const auto& range : kRanges) {
    OwnedWinEventHook hook = Hook(range[0], range[1], 0, WINEVENT_SKIPOWNPROCESS);
    // Systems before Windows 8 know no cloaking: only that range may be refused.
    if (!hook && range[0] != EVENT_OBJECT_CLOAKED) return false;
    if (hook) desktop_.push_back(std::move(hook));
  }
  return true;
}

void WindowEvents::Stop() {
  own_.Reset();
  desktop_.clear();
}

bool WindowEvents::TakeTickAsked() { return std::exchange(tickAsked_, false); }
bool WindowEvents::TakeOwnMoveHeard() { return std::exchange(ownMoveHeard_, false); }
bool WindowEvents::TakeWatchedMoved() { return std::exchange(watchedMoved_, false); }

void CALLBACK WindowEvents::OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD,
                                   DWORD) {
  if (tListener == nullptr || window == nullptr || object != OBJID_WINDOW || child != CHILDID_SELF) return;
  tListener->Note(hook, event, window);
}

void WindowEvents::Note(HWINEVENTHOOK hook, DWORD event, HWND window) {
  if (hook == own_.Get() && window == mascot_) {
    // The program's own moves of the mascot: they ask for nothing.
    if (event == EVENT_OBJECT_LOCATIONCHANGE) ownMoveHeard_ = true;
    return;
  }
  if (!IsTopLevel(window)) return;
  if (event == EVENT_OBJECT_LOCATIONCHANGE && window == watched_) watchedMoved_ = true;
  tickAsked_ = true;
}

}  // namespace murla::win32
