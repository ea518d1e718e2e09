// MurlaWin: start-up and shutdown of the desktop mascot.
#include "engine/command_line.h"
#include "engine/ini_file.h"
#include "win32/autostart.h"
#include "win32/program.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "win32/console_text.h"
#include "win32/dpi.h"
#include "win32/text.h"

namespace {

// The arguments after the program's own name, UTF-8.
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(murla::win32::Narrow(list[i]));
  LocalFree(list);
  return args;
}

std::string ExecutablePath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return murla::win32::Narrow(path);
}

std::string Help() {
  murla::HelpPlaces places;
  places.settings = "config.ini beside MurlaWin.exe (here " + murla::SettingsFilePath(ExecutablePath()) + ")";
  places.autostart = std::string("the registry value ") + murla::win32::kAutostartPlace;
  return murla::HelpText("MurlaWin", places);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Libraries are loaded from the system folder only, never from beside the
  // executable or the current folder.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  const murla::CommandLineAction action = murla::ParseCommandLine(Arguments());
  switch (action) {
    case murla::CommandLineAction::Run: break;
    case murla::CommandLineAction::Version:
      murla::win32::ShowConsoleText(murla::VersionLine("MurlaWin"), false);
      return 0;
    case murla::CommandLineAction::Help: murla::win32::ShowConsoleText(Help(), false); return 0;
    case murla::CommandLineAction::Unknown:
      murla::win32::ShowConsoleText(Help(), true);
      return murla::ExitStatus(action);
  }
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
