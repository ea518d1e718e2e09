// The recorded messages of the desktops (data/), for the tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string Recorded(const std::string& name) {
  std::ifstream in(std::string(MURLA_WAYLAND_DATA) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
