// The start-at-login entry on Windows: the value "Murla" under the current
// user's Run key, holding the running executable's full path in quotes.
#pragma once

#include <string>

#include "engine/platform.h"  // before <windows.h>: see win32_platform.h

namespace murla::win32 {

// The value's full name, as the help and the error box give it.
inline constexpr const char* kAutostartPlace =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Murla";

// ThisProgram when the value holds `exe` (quoted or not, in any letter
// case), Other when it holds anything else.
AutostartEntry ReadRunValue(const std::wstring& exe);
// On: the value becomes "`exe`" in quotes. Off: the value goes. False when
// the key or the value cannot be written or removed.
bool WriteRunValue(const std::wstring& exe, bool on);

}  // namespace murla::win32
