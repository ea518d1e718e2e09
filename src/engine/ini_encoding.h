// The settings file's bytes and the text that the INI rules (engine/ini_text.h)
// work on. A file that starts with a UTF-16 byte order mark (FF FE little-
// endian, FE FF big-endian), as Notepad's "Unicode" files do, is decoded to
// UTF-8 for them and encoded back to UTF-16 in the same byte order, byte order
// mark first, when it is written. Every other file, UTF-8 with or without its
// byte order mark among them, is taken byte for byte as it is.
//
// Decoding and encoding undo each other exactly, whatever the bytes: a
// surrogate code unit without its partner becomes the three-byte sequence that
// UTF-8 would give its number, and an odd last byte of a UTF-16 file is kept
// aside and written back as the file's last byte.
#pragma once

#include <string>
#include <string_view>

namespace murla {

enum class IniEncoding { kBytes, kUtf16LittleEndian, kUtf16BigEndian };

struct IniFileText {
  IniEncoding encoding = IniEncoding::kBytes;
  std::string text;      // UTF-8 after a UTF-16 byte order mark; the bytes themselves otherwise
  std::string trailing;  // the odd last byte of a UTF-16 file, or nothing
};

IniFileText DecodeIniFile(std::string_view bytes);

// The bytes of `file` in its encoding. For UTF-16, text that is not valid
// UTF-8 (which no decoded file and no write produces) gives U+FFFD for each
// byte that starts no sequence.
std::string EncodeIniFile(const IniFileText& file);

}  // namespace murla
