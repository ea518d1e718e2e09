/*
 * Sends text to the first outlet that works: the standard handle, then the parent's console
 * through CONOUT$, then a message box.
 */
#include "win32/console_text.h"

#include <windows.h>

#include "win32/text.h"

namespace murla::win32 {

void ShowConsoleText(const std::string& text, bool error) {
  DWORD written = 0;
  HANDLE stream = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  // The UTF-8 bytes are written unchanged to the pipe or file.
  if (stream != nullptr && stream != INVALID_HANDLE_VALUE &&
      WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    return;
  }
  const std::wstring wide = Widen(text);
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool shown = console != INVALID_HANDLE_VALUE &&
                       WriteConsoleW(console, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    // The console is freed again, so the process keeps no console attached.
    FreeConsole();
    if (shown) return;
  }
  MessageBoxW(nullptr, wide.c_str(), L"MurlaWin", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace murla::win32
