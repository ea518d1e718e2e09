// What the end-to-end test helpers (the probe, the menu spy, the fault
// helper) print: UTF-8 text and small pieces of JSON, one answer a line.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "win32/text.h"

namespace murla::e2e {

using win32::Narrow;
using win32::Widen;

// printf into a string.
inline std::string Format(const char* fmt, ...) {
  char buf[4096];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// A JSON string literal of UTF-8 text.
inline std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += Format("\\u%04x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

inline std::string Num(long long value) { return std::to_string(value); }
inline std::string Bool(bool b) { return b ? "true" : "false"; }
inline std::string Handle(const void* handle) {
  return Format("%llu", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
}
inline std::string Rect(const RECT& r) { return Format("[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom); }

// One answer: a line on standard output, flushed at once.
inline void Answer(const std::string& json) {
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace murla::e2e
