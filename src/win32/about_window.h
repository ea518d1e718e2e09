// The About window: portrait, title, the figure's name and origin, the author's
// credit, the closing chord hint and a button that hides the window again.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win32/handles.h"

namespace murla::win32 {

// Breaks a label's text into the lines it shows at `width` pixels with the
// font selected into `dc`, by the labels' word wrap (engine/label_wrap.h):
// as many words on a line as fit, a word wider than the line broken between
// characters; the blanks where a line breaks belong to neither line, so a run
// of blanks can push the next part onto a new line.
std::vector<std::wstring> WrapLabelText(HDC dc, const std::wstring& text, int width);

class TForm2 {
 public:
  // The DPI of the monitor at a point of the screen; 0 when it cannot be told.
  using MonitorDpi = UINT (*)(POINT point);

  // Creates the About window, hidden. `monitorDpi` tells the DPI of the
  // monitor at a point; by default the system's answer (DpiAtPoint).
  TForm2(HINSTANCE instance, HWND owner, MonitorDpi monitorDpi = nullptr);
  ~TForm2();  // destroys it
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  // The first showing centres the window on the whole desktop (all monitors);
  // later showings keep the place where it was left. Either way it is laid
  // out at the DPI of the monitor it shows on (where the system cannot tell,
  // at the window's or the system's DPI). Shows the window, raises it to the
  // top of the ordinary windows and activates it; a window already shown is
  // only raised and activated. `alwaysOnTop`, the program's topmost window,
  // stays above it and keeps its place among the topmost windows.
  void Show(HWND alwaysOnTop);
  HWND Handle() const;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc) const;
  void RaiseBelow(HWND alwaysOnTop) const;
  int Scale(int pixels) const;
  // The DPI of the monitor at `point`, with the fallbacks.
  int DpiAt(POINT point) const;
  // Font, button and portrait for dpi_.
  void Relayout();
  void ScalePortrait();
  // The window's size for the layout's client area at dpi_ with its frame as
  // it is now; its top-left corner stays.
  void FitClientArea();
  // Laid out anew for `dpi` (nothing to do when it is dpi_), keeping the
  // window's top-left corner.
  void UseDpi(int dpi);
  void DpiChanged(int dpi, const RECT& suggested);

  HINSTANCE instance_ = nullptr;
  MonitorDpi monitorDpi_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND button_ = nullptr;
  OwnedFont font_;
  OwnedBitmap portrait_;        // 32-bit premultiplied, top-down
  OwnedBitmap scaledPortrait_;  // the portrait enlarged portraitScale_ times, or none
  int portraitScale_ = 1;
  int portraitWidth_ = 0;
  int portraitHeight_ = 0;
  int dpi_ = 96;
  bool shownBefore_ = false;
};

}  // namespace murla::win32
