// Text for the person who started the program from a command line: to the
// standard stream when it leads somewhere (a pipe, a file), else to the
// console the program was started from, else in a message box, since
// MurlaWin.exe is a windowed program with no console of its own.
#pragma once

#include <string>

namespace murla::win32 {

// `text` (UTF-8) to standard output, or to standard error when `error`,
// with the message box's icon telling which.
void ShowConsoleText(const std::string& text, bool error);

}  // namespace murla::win32
