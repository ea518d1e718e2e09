/*
 * Reads and writes the "Murla" value under the current user's Run key. ReadRunValue asks
 * RegGetValueW once for the size and once for the text, with environment references left
 * unexpanded, strips one pair of enclosing quotes and compares the result with `exe` ordinally,
 * ignoring case. WriteRunValue either stores the quoted path or deletes the value, and treats a
 * value or key that is already gone as removed.
 */
#include "win32/autostart.h"

#include <windows.h>

#include <vector>

namespace murla::win32 {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"Murla";

std::wstring Unquoted(std::wstring text) {
  // Quotes are stripped only when they enclose the whole text, so "\"C:\\m.exe\"" gives C:\m.exe,
  // while a lone quote character stays as it is.
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

AutostartEntry ReadRunValue(const std::wstring& exe) {
  DWORD bytes = 0;
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return AutostartEntry::Absent;
  // One extra zeroed character is added so the text ends in a null even when the stored data has
  // none; `bytes` is then reset to the whole buffer's size for the second call.
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  // If the value changed between the two calls and no longer fits, this call fails and the entry
  // reads as Absent.
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
    return AutostartEntry::Absent;
  const std::wstring held = Unquoted(text.data());
  // Paths name the same file whatever their letter case.
  const bool same = CompareStringOrdinal(held.c_str(), static_cast<int>(held.size()), exe.c_str(),
                                         static_cast<int>(exe.size()), TRUE) == CSTR_EQUAL;
  return same ? AutostartEntry::ThisProgram : AutostartEntry::Other;
}

bool WriteRunValue(const std::wstring& exe, bool on) {
  HKEY key = nullptr;
  if (on) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return false;
    const std::wstring command = L"\"" + exe + L"\"";
    // The byte count includes the terminating null: (size + 1) * 2 bytes.
    const LONG set = RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
  }
  const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return true;  // no key, no value
  if (opened != ERROR_SUCCESS) return false;
  const LONG removed = RegDeleteValueW(key, kValueName);
  RegCloseKey(key);
  return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
}

}  // namespace murla::win32
