// MurlaWin: start-up and shutdown of the desktop mascot.
#include <memory>

#include "engine/form1.h"  // before <windows.h>: see win32_platform.h
#include "win32/win32_platform.h"

#include <objbase.h>
#include <windows.h>

#include "win32/about_window.h"
#include "win32/application.h"
#include "win32/dpi.h"
#include "win32/mascot_window.h"

namespace murla::win32 {
namespace {

int RunProgram(HINSTANCE instance) {
  // The application object, with its hidden tool window owning the forms.
  Application application(instance);
  Win32Platform platform(instance);

  // Form1: the engine's object and its FormCreate, then the real window.
  TForm1 form(platform);
  application.Guard([&] { form.FormCreate(); });
  MascotWindow window(application, platform, form);
  window.CreateHandle();
  platform.SetCloseHandler([&] { application.Terminate(); });

  // Form2, the About window, created hidden.
  auto about = std::make_unique<TForm2>(instance, application.Handle());
  platform.SetAboutHandler([&] {
    if (about) about->Show(window.Handle());
  });

  // Show Form1 (FormShow hides the application's window) and run the loop.
  window.Show();
  application.Run([&] { application.Guard([&] { form.Timer1Timer(); }); },
                  [&] { return form.IdleWaitMs(::GetTickCount()); });

  // Shutdown: the last form created goes first.
  platform.SetAboutHandler(nullptr);
  about.reset();
  window.Destroy();
  return 0;
}

}  // namespace
}  // namespace murla::win32

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Libraries are loaded from the system folder only, never from beside the
  // executable or the current folder.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Drawn at each monitor's own DPI, never stretched by the system.
  murla::win32::DeclareDpiAwareness();
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int code = murla::win32::RunProgram(instance);
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
