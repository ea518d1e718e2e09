#include "wayland/chord_presses.h"

#include <gtest/gtest.h>

namespace murla::wayland {
namespace {

TEST(ChordPresses, AHeldChordsRepeatsAreOnePress) {
  // KWin's defaults: the first repeat 600 ms after the press, then one every
  // 40 ms; released, then pressed again later.
  ChordPresses presses;
  EXPECT_TRUE(presses.IsNewPress(10'000));
  for (std::int64_t t = 10'600; t <= 14'000; t += 40) EXPECT_FALSE(presses.IsNewPress(t)) << t;
  EXPECT_TRUE(presses.IsNewPress(14'000 + ChordPresses::kQuietMs + 1));
  EXPECT_FALSE(presses.IsNewPress(14'000 + ChordPresses::kQuietMs + 601));
}

}  // namespace
}  // namespace murla::wayland
