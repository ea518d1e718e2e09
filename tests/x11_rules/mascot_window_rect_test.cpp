// The mascot window's rectangle: its place plus its side, also where a perch
// (a client may set any _GTK_FRAME_EXTENTS) puts it at the edge of the
// coordinates.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "x11/mascot_window_rect.h"

namespace murla::x11 {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(MascotWindowRect, IsItsPlaceAndSideWithoutOverflow) {
  const struct {
    std::int32_t left, top, side;
    TRect rect;
  } cases[] = {
      {330, 274, 250, {330, 274, 580, 524}},
      {-1250, -126, 500, {-1250, -126, -750, 374}},
      {kMax - 250, kMax - 250, 250, {kMax - 250, kMax - 250, kMax, kMax}},
      // Near the top of the coordinates: the right and bottom edges stop there.
      {kMax - 100, 10, 500, {kMax - 100, 10, kMax, 510}},
      {10, kMax - 1, 750, {10, kMax - 1, 760, kMax}},
      {kMax, kMax, 1000, {kMax, kMax, kMax, kMax}},
      {kMin, kMin, 250, {kMin, kMin, kMin + 250, kMin + 250}},
  };
  for (const auto& c : cases) {
    const TRect r = MascotWindowRect(c.left, c.top, c.side);
    EXPECT_EQ(r, c.rect) << c.left << "," << c.top << " side " << c.side << ": got " << r.Left << "," << r.Top << ","
                         << r.Right << "," << r.Bottom;
    EXPECT_LE(r.Left, r.Right);
    EXPECT_LE(r.Top, r.Bottom);
  }
}

TEST(MascotWindowRect, PlacesBeyondTheProtocolsRangeGoToItsEdge) {
  const struct {
    std::int32_t value;
    int sent;
  } cases[] = {{0, 0}, {-1250, -1250}, {32767, 32767}, {32768, 32767}, {65536 + 100, 32767}, {-32768, -32768},
               {-32769, -32768}, {kMax, 32767}, {kMin, -32768}};
  for (const auto& c : cases) EXPECT_EQ(ServerCoordinate(c.value), c.sent) << c.value;
}

}  // namespace
}  // namespace murla::x11
