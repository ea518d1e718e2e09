// Whole-file reading and writing for the settings file, with UTF-8 paths.
#pragma once

#include <cstddef>
#include <string>

#include "engine/platform.h"

namespace murla::win32 {

// The file's whole content. Others may keep the file open for reading or
// writing meanwhile. Missing when the file or its folder does not exist;
// Failed when it is there but cannot be opened or read whole (a folder,
// locked, no access, larger than kMaxReadSize). `content` is touched only
// when Ok.
FileRead ReadWholeFile(const std::string& utf8Path, std::string& content);

// Replaces the file's content, creating the file when it is missing. The
// content goes to a new file in the same folder first, which then takes the
// file's place in one step, so a failure at any point leaves the file as it
// was. The new file keeps the old one's hidden, system and archive marks.
// False, with the file unchanged and no new file left behind, when:
// - the file is marked read-only or is a folder;
// - the folder cannot be written to, or the disk is full;
// - the file is held open by a program that does not allow it to be replaced.
bool WriteWholeFile(const std::string& utf8Path, const std::string& content);

}  // namespace murla::win32
