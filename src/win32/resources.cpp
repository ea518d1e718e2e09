/*
 * Finds the RCDATA resource of that name in the module and returns a pointer to its bytes and
 * their size, or an empty result when it is missing, cannot be loaded or cannot be locked.
 */
#include "win32/resources.h"

#include <string>

#include "win32/text.h"

namespace murla::win32 {

ResourceBytes ProgramResource(HMODULE module, std::string_view name) {
  const std::wstring wideName = Widen(name);
  HRSRC info = FindResourceW(module, wideName.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (info == nullptr) return {};
  HGLOBAL handle = LoadResource(module, info);
  const void* data = handle != nullptr ? LockResource(handle) : nullptr;
  if (data == nullptr) return {};
  return ResourceBytes{data, SizeofResource(module, info)};
}

}  // namespace murla::win32
