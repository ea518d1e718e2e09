// When the engine needs its next tick, as a loop that sleeps until the
// window system reports a change asks it (TickDueInMs): at once after a tick
// that moved the figure, changed its scale or found another perch (the
// following's one-tick lag); otherwise not before the frame's hold ends or,
// while the fade is under way, its next gate.
#include <cstdint>
#include <string>
#include <vector>

#include "mascot_fixture.h"

namespace murla::test {
namespace {

class TickTimingTest : public MascotTest {
 protected:
  // The figure of the test frames covers window columns 10..49, rows 20..189.
  static constexpr TPoint kOnFigure{30, 100};

  // The frame on show is held far beyond the test, so that only the perch
  // and the fade can make a tick due.
  void HoldFrameLong() {
    Seam(form).FFrameTick() = desk.now;
    Seam(form).FFrameDelay() = 1000000;
  }
};

struct PerchChange {
  const char* what;
  TRect perchMovesTo;    // the perch's new rectangle (kPerch: stays)
  TRect newWindowOnTop;  // a window added above it (empty: none)
  bool perchCloses;
  std::uint32_t dpiThere;
  TPoint place;
  std::int32_t scale;
  int ticks;
};

class PerchChangeTest : public TickTimingTest, public ::testing::WithParamInterface<PerchChange> {};

// Every change of the perch is followed within the ticks of one moment: the
// tick that sees it, and the one that sits on the new perch or places by the
// new scale, come at once; then the engine asks for none before the hold.
TEST_P(PerchChangeTest, FollowedAtOnce) {
  const PerchChange& c = GetParam();
  desk.AddWindow(TRect{100, 400, 1300, 1000});
  const WindowHandle perch = desk.AddWindow(kPerch, sim::kTitled, true, 1);
  StartOnPerch();
  ASSERT_EQ(Seam(form).FPerchWnd(), perch);
  HoldFrameLong();
  TickAt(desk.now + 10);
  ASSERT_EQ(form.TickDueInMs(desk.now), 1000000u - 10 + 1) << "a still desktop waits for the hold";

  desk.Find(perch)->rect = c.perchMovesTo;
  if (c.newWindowOnTop.Right > c.newWindowOnTop.Left) desk.AddWindow(c.newWindowOnTop, sim::kTitled, true, 1);
  if (c.perchCloses) desk.DestroyWindow(perch);
  desk.dpi = c.dpiThere;

  // The event's tick, and the ticks that follow it at once.
  desk.now += 990;
  int ticks = 0;
  std::vector<std::uint32_t> dues;
  do {
    form.Timer1Timer();
    ++ticks;
    dues.push_back(form.TickDueInMs(desk.now));
  } while (dues.back() == 0 && ticks < 10);
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), c.place);
  EXPECT_EQ(form.Scale(), c.scale);
  EXPECT_EQ(ticks, c.ticks) << "the last one finds nothing left to do";
  EXPECT_EQ(dues.back(), 1000000u - 1000 + 1) << "then nothing until the hold ends";
  // One more tick at that moment changes nothing: the engine was right
  // to ask for none.
  const TPoint settled{form.Left(), form.Top()};
  desk.log.clear();
  form.Timer1Timer();
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), settled);
  EXPECT_TRUE(desk.log.empty()) << desk.log.front();
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, PerchChangeTest,
    ::testing::Values(PerchChange{"perch_moved", {600, 650, 1400, 1050}, {}, false, 96, {630, 524}, 1, 2},
                      PerchChange{"another_window_on_top", kPerch, {200, 300, 900, 700}, false, 96, {230, 174}, 1, 3},
                      PerchChange{"perch_closed", kPerch, {}, true, 96, {130, 274}, 1, 3},
                      PerchChange{"perch_on_a_192_dpi_monitor", {2400, 500, 3200, 900}, {}, false, 192, {2460, 248}, 2,
                                  3}),
    [](const auto& info) { return std::string(info.param.what); });

// The lag itself: the tick that finds a new perch still places on the old
// one's rectangle, and asks for the next tick at once, which sits on the new.
TEST_F(TickTimingTest, NewPerchAsksForTheNextTickAtOnce) {
  desk.AddWindow(kPerch);
  StartOnPerch();
  HoldFrameLong();
  desk.AddWindow(TRect{200, 300, 900, 700}, sim::kTitled, true, 1);
  TickAt(3000);
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), kOnPerch) << "still on the old perch";
  EXPECT_EQ(form.TickDueInMs(3000), 0u);
  TickAt(3000);
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), (TPoint{230, 174}));
}

struct StillDesktop {
  const char* what;
  bool fading;
  bool cursorOnFigure;
  std::uint8_t opacityAtEnd;
  int fadeSteps;  // opacity changes over the run
};

class StillDesktopTest : public TickTimingTest, public ::testing::WithParamInterface<StillDesktop> {};

// On a still desktop a sleeping loop ticks only when the frame's hold ends
// and while the fade walks, and each of those ticks changes something.
TEST_P(StillDesktopTest, TicksOnlyWhenSomethingIsDue) {
  const StillDesktop& c = GetParam();
  desk.AddWindow(kPerch);
  StartOnPerch();
  form.SetAlphaBlend(c.fading);
  desk.cursor = c.cursorOnFigure ? TPoint{kOnPerch.X + kOnFigure.X, kOnPerch.Y + kOnFigure.Y} : TPoint{5, 5};
  // The tick after the switch (the menu's closing asks for one).
  TickAt(3000);
  desk.opacityCalls.clear();

  int ticks = 0, frameSteps = 0, idleTicks = 0;  // over a minute
  while (desk.now < 63000) {
    const std::uint32_t due = form.TickDueInMs(desk.now);
    ASSERT_NE(due, 0u) << "nothing moved";
    ASSERT_LE(due, 7000u) << "the longest hold";
    // The wait is exactly the sooner of the hold's end and, while the fade
    // walks, its gate: a tick any earlier would find nothing to do.
    const std::uint32_t hold = Seam(form).FFrameTick() + Seam(form).FFrameDelay() + 1 - desk.now;
    if (c.fadeSteps == 0) {
      EXPECT_EQ(due, hold);
    }
    const TickCount frameTick = Seam(form).FFrameTick();
    const std::size_t opacity = desk.opacityCalls.size();
    TickAt(desk.now + due);
    ++ticks;
    if (Seam(form).FFrameTick() != frameTick) {
      ++frameSteps;
    } else if (desk.opacityCalls.size() == opacity) {
      ++idleTicks;
    }
  }
  EXPECT_EQ(form.AlphaBlendValue(), c.opacityAtEnd);
  EXPECT_EQ(static_cast<int>(desk.opacityCalls.size()), c.fadeSteps);
  EXPECT_GT(frameSteps, 10) << "the animation ran";
  // The one tick that finds the fade at rest (it reached the floor) is the
  // only tick that changes nothing.
  EXPECT_LE(idleTicks, c.fadeSteps > 0 ? 1 : 0) << ticks << " ticks";
}

INSTANTIATE_TEST_SUITE_P(EveryFade, StillDesktopTest,
                         ::testing::Values(StillDesktop{"fading_off", false, true, 255, 0},
                                           StillDesktop{"fading_on_cursor_away", true, false, 255, 0},
                                           StillDesktop{"fading_on_cursor_on_the_figure", true, true, 50, 204}),
                         [](const auto& info) { return std::string(info.param.what); });

// A tick whose fade step fell before the fade's gate leaves the fade's next
// gate due even at rest: the cursor may have come onto the figure since.
TEST_F(TickTimingTest, FadeStepBeforeItsGateKeepsTheGateDue) {
  desk.AddWindow(kPerch);
  StartOnPerch();
  HoldFrameLong();
  form.SetAlphaBlend(true);
  desk.cursor = TPoint{5, 5};
  const TickCount holdEnds = Seam(form).FFrameTick() + Seam(form).FFrameDelay() + 1;
  TickAt(3000);  // the fade at rest, opaque
  EXPECT_EQ(form.TickDueInMs(3000), holdEnds - 3000);
  desk.cursor = TPoint{kOnPerch.X + kOnFigure.X, kOnPerch.Y + kOnFigure.Y};
  TickAt(3004);  // the pointer's event: before the gate, no step
  EXPECT_EQ(form.AlphaBlendValue(), 255);
  EXPECT_EQ(form.TickDueInMs(3004), 7u) << "the gate at 3011";
  TickAt(3011);
  EXPECT_EQ(form.AlphaBlendValue(), 254);
  EXPECT_EQ(form.TickDueInMs(3011), 11u);
}

// The polling loop's answer (NextTickInMs, the Windows program) is not the
// sleeping loop's: it never waits past its poll, and neither the new perch
// nor the fade's rest changes it.
TEST_F(TickTimingTest, PollingAnswerIsUnchanged) {
  desk.AddWindow(kPerch);
  StartOnPerch();
  HoldFrameLong();
  desk.AddWindow(TRect{200, 300, 900, 700}, sim::kTitled, true, 1);
  TickAt(3000);
  EXPECT_EQ(form.TickDueInMs(3000), 0u);
  EXPECT_EQ(form.IdleWaitMs(3000), TForm1::kPollMs);
  TickAt(3000);
  form.SetAlphaBlend(true);
  TickAt(3100);  // at rest
  const TickCount holdEnds = Seam(form).FFrameTick() + Seam(form).FFrameDelay() + 1;
  EXPECT_EQ(form.TickDueInMs(3104), holdEnds - 3104);
  EXPECT_EQ(form.IdleWaitMs(3104), 7u) << "the fade's gate, as before";
}

}  // namespace
}  // namespace murla::test
