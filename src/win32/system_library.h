// Functions of system libraries that the program does not import but looks
// up when it first needs them, from the system folder only: a library of the
// same name put beside the program can never stand in for them.
#pragma once

#include <windows.h>

namespace murla::win32 {

// The function `name` of the system library `library`, or nullptr when the
// library or the function is not there. The library stays loaded for the rest of
// the program's life, so the function may be kept.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module == nullptr ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace murla::win32
