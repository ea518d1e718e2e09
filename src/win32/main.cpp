// MurlaWin: start-up and shutdown of the desktop mascot.
#include "win32/program.h"

#include <objbase.h>
#include <windows.h>

#include "win32/dpi.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Libraries are loaded from the system folder only, never from beside the
  // executable or the current folder.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Drawn at each monitor's own DPI, never stretched by the system.
  murla::win32::DeclareDpiAwareness();
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int code = 0;
  {
    murla::win32::Program program(instance);
    code = program.Run();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
