// The mascot window's rectangle from its place and size, server-free so
// that the rule can be tested without an X server.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/types.h"

namespace murla::x11 {

// The window of side `side` whose top left is at left, top. Computed in 64
// bits: near the top of the 32-bit coordinates the right and bottom edges
// stop at the largest coordinate instead of wrapping round to the far left.
inline TRect MascotWindowRect(std::int32_t left, std::int32_t top, std::int32_t side) {
  const auto edge = [side](std::int32_t from) {
    const std::int64_t to = std::int64_t{from} + side;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(to, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  };
  return TRect{left, top, edge(left), edge(top)};
}

// A coordinate as the X protocol carries it (16 bits, signed): a place
// beyond that range is sent as the nearest one within it, not cut to its
// low 16 bits (which would put the window anywhere on the screen).
inline int ServerCoordinate(std::int32_t value) {
  return static_cast<int>(std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

}  // namespace murla::x11
