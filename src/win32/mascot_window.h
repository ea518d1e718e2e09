// The real window of Form1: a borderless, topmost, layered pop-up that shows
// the top 250 by 250 pixels of the form's picture, each as a block of
// scale by scale screen pixels.
#pragma once

#include <memory>

#include "engine/engine.h"  // before <windows.h>: see win32_platform.h

#include <windows.h>

#include "win32/application.h"
#include "win32/handles.h"
#include "win32/popup_menu.h"
#include "win32/win32_platform.h"

namespace murla::win32 {

class MascotWindow {
 public:
  static constexpr const wchar_t* kClassName = L"TForm1";

  MascotWindow(Application& application, Win32Platform& platform, MascotEngine& engine);
  ~MascotWindow();
  MascotWindow(const MascotWindow&) = delete;
  MascotWindow& operator=(const MascotWindow&) = delete;

  // Creates the hidden window at the engine's place and scale, owned by the
  // application's window, puts it into the topmost band, hands it to the
  // platform and lets the engine apply the window's opacity and scale.
  void CreateHandle();
  HWND Handle() const { return handle_; }

  // Shows the window without activating it; then FormShow hides the
  // application's window.
  void Show();

  // Hides the window, lets the engine free what it holds and destroys the window.
  void Destroy();

  // The window and its buffer take the size for the engine's scale.
  void Rescale();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();
  void ContextMenu(POINT screenPoint);
  // Makes the paint buffer for the form's scale: false when it cannot.
  bool MakeBuffer();
  void FreeBuffer();

  Application& application_;
  Win32Platform& platform_;
  MascotEngine& engine_;
  HWND handle_ = nullptr;
  // The off-screen buffer a paint composes in: a DIB section of the window's
  // size, 250 * scale square, selected into its own DC (deselected, then the
  // DC and the section freed, in that order).
  std::int32_t bufferSide_ = 0;
  OwnedBitmap buffer_;
  OwnedDc bufferDc_;
  Selection bufferSelection_;
  void* bufferBits_ = nullptr;
  // The context menu on the figure.
  std::unique_ptr<PopupMenu1> menu_;
  // WM_MOUSELEAVE is asked for, until it comes.
  bool trackingLeave_ = false;
};

}  // namespace murla::win32
