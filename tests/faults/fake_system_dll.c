/* A stand-in for a system library, for the test that MurlaWin.exe never
 * loads a library of a system name from its own folder or the current one.
 * When loaded it appends its own full path to the file named by
 * MURLA_FAKE_DLL_MARKER (a Windows path). It exports the name the program
 * takes from dwmapi.dll, so that a load resolved against it succeeds and the
 * program goes on (with a window attribute that cannot be read). */
#include <windows.h>

__declspec(dllexport) HRESULT WINAPI DwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size) {
  (void)window;
  (void)attribute;
  (void)value;
  (void)size;
  return E_FAIL;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t marker[1024];
    const DWORD n = GetEnvironmentVariableW(L"MURLA_FAKE_DLL_MARKER", marker, 1024);
    if (n > 0 && n < 1024) {
      HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, NULL);
      if (file != INVALID_HANDLE_VALUE) {
        wchar_t self[1024];
        const DWORD len = GetModuleFileNameW(instance, self, 1000);
        self[len] = L'\n';
        DWORD written = 0;
        WriteFile(file, self, (len + 1) * sizeof(wchar_t), &written, NULL);
        CloseHandle(file);
      }
    }
  }
  return TRUE;
}
