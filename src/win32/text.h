// UTF-8 (the program's own texts) to and from UTF-16 (the Windows API).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace murla::win32 {

// Two passes: the first call, given no buffer, returns the UTF-16 length needed, and the second
// fills a string of exactly that size. Empty input returns early, because a zero length makes the
// size query fail.
inline std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The same two passes as Widen, counting UTF-8 bytes instead.
inline std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
  return narrow;
}

}  // namespace murla::win32
