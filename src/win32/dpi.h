// Display scaling on Windows: the program draws itself at each monitor's DPI
// rather than letting the system stretch it.
#pragma once

#include <windows.h>

namespace murla::win32 {

// Makes the process DPI-aware, per monitor where the system allows it. The
// manifest asks for PerMonitorV2 with fallbacks; where it was not honoured
// (older systems, Wine) the same is asked at run time, down to system-wide
// awareness. Call before the first window is made.
void DeclareDpiAwareness();

// The DPI of the monitor `window` is on (GetDpiForWindow where the system has
// it); the system's DPI for nullptr or where it has not.
UINT DpiOfWindow(HWND window);

// The system's DPI, as LOGPIXELSX of the screen reports it; 96 when it
// cannot be read.
UINT SystemDpi();

// The DPI of the monitor at `point` (GetDpiForMonitor where the system has
// it); 0 where it has not.
UINT DpiAtPoint(POINT point);

}  // namespace murla::win32
