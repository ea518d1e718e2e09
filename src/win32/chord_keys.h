// The keys of the closing chord as they are pressed and released, whichever
// program has the keyboard: raw input from the keyboard with
// RIDEV_INPUTSINK, delivered to a message-only window of this thread. Raw
// input takes nothing from the program with the focus (RegisterHotKey
// would take the chord from it); the tick still reads the keys' state.
// Each key press, repeat and release anywhere posts one WM_INPUT here.
#pragma once

#include <windows.h>

#include "win32/handles.h"

namespace murla::win32 {

class ChordKeys {
 public:
  explicit ChordKeys(HINSTANCE instance);
  ~ChordKeys();
  ChordKeys(const ChordKeys&) = delete;
  ChordKeys& operator=(const ChordKeys&) = delete;

  // Whether the system took the registration.
  bool Listening() const { return listening_; }
  // Whether any key's raw input has come since the start.
  bool HeardAny() const { return heardAny_; }
  // Whether Ctrl, Shift or F12 went down or up since last asked.
  bool TakeChanged();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInput(HRAWINPUT input);

  HINSTANCE instance_;
  OwnedWindow window_;
  bool listening_ = false;
  bool heardAny_ = false;
  bool changed_ = false;
};

}  // namespace murla::win32
