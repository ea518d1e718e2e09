// murla: the desktop mascot on X11.
#include <cstdio>
#include <cstdlib>

#include "x11/program.h"

int main() {
  murla::x11::XConnection x;
  if (!x.Ok()) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "murla: cannot open the X display \"%s\"\n", display != nullptr ? display : "");
    return 1;
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && wayland[0] != '\0') {
    std::fprintf(stderr, "murla: running through XWayland under Wayland; it sits on X11 windows only\n");
  }
  murla::x11::Program program(x);
  return program.Run();
}
