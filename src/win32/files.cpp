/*
 * Reads and writes whole files named by UTF-8 paths. Reading opens the file with full sharing and
 * pulls it in by chunks until end of file or one byte past kMaxReadSize. Writing goes to a fresh
 * temporary file beside the target, which is flushed, closed, given the kept attributes and then
 * moved over the target in one call; the temporary file is deleted on any failure.
 */
#include "win32/files.h"

#include <windows.h>

#include <algorithm>

#include "win32/handles.h"
#include "win32/text.h"

namespace murla::win32 {
namespace {

// Attributes of a file that its replacement takes over.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The largest single ReadFile or WriteFile request, 1 MiB, so each count fits a DWORD.
constexpr DWORD kChunk = 1u << 20;

// Writes in chunks; a short write counts as failure. For example, 2.5 MiB of content takes three
// calls of 1, 1 and 0.5 MiB.
bool WriteAll(HANDLE file, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, kChunk));
    DWORD put = 0;
    if (!::WriteFile(file, content.data() + done, want, &put, nullptr) || put != want) return false;
    done += put;
  }
  return true;
}

// Creates a new, empty file beside `path` under a name no other file has.
OwnedHandle CreateTempBeside(const std::wstring& path, std::wstring& tempPath) {
  // Shared by every call, so names still differ when the process id and tick count repeat;
  // CREATE_NEW fails on a name in use, and any error other than that ends the tries at once.
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) + L"-" +
               std::to_wstring(serial++) + L".tmp";
    OwnedHandle file =
        OwnFile(CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return {};
}

}  // namespace

FileRead ReadWholeFile(const std::string& utf8Path, std::string& content) {
  const std::wstring path = Widen(utf8Path);
  // A path that widens to nothing is reported as Missing.
  if (path.empty()) return FileRead::Missing;
  const OwnedHandle file =
      OwnFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::Missing : FileRead::Failed;
  }
  std::string data;
  LARGE_INTEGER size{};
  // The reserve is only a hint: if the size cannot be read, the loop still reads.
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
    data.reserve(static_cast<std::size_t>(std::min<LONGLONG>(size.QuadPart, kMaxReadSize)));
  }
  // One byte past the cap tells a file that is too large.
  bool ok = true;
  while (ok && data.size() <= kMaxReadSize) {
    // No more than kMaxReadSize + 1 bytes are ever asked for in all. A file exactly at the cap
    // ends on a read of zero bytes; one byte more leaves the size at cap + 1, which is Failed.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(kMaxReadSize + 1 - data.size(), kChunk));
    const std::size_t old = data.size();
    data.resize(old + want);
    DWORD got = 0;
    ok = ::ReadFile(file.Get(), data.data() + old, want, &got, nullptr) != 0;
    // Trims the bytes the read did not fill, or all of them on failure.
    data.resize(old + (ok ? got : 0));
    if (got == 0) break;
  }
  if (!ok || data.size() > kMaxReadSize) return FileRead::Failed;
  content = std::move(data);
  return FileRead::Ok;
}

bool WriteWholeFile(const std::string& utf8Path, const std::string& content) {
  const std::wstring path = Widen(utf8Path);
  if (path.empty()) return false;
  // Replacing a read-only file fails on Windows anyway; asking first makes
  // every system (Wine included) refuse it alike.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return false;
  }

  std::wstring tempPath;
  OwnedHandle file = CreateTempBeside(path, tempPath);
  if (!file) return false;
  bool ok = WriteAll(file.Get(), content) && FlushFileBuffers(file.Get()) != 0;
  // Closed here, before the rename, and a failed close fails the write.
  ok = CloseHandle(file.Detach()) != 0 && ok;
  if (ok && attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKeptAttributes) != 0) {
    ok = SetFileAttributesW(tempPath.c_str(), attributes & kKeptAttributes) != 0;
  }
  ok = ok && MoveFileExW(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  // Reached on any failure after the temporary file was made, so none is left behind.
  if (!ok) DeleteFileW(tempPath.c_str());
  return ok;
}

}  // namespace murla::win32
