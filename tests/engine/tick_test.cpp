// The tick: the close chord, the placement on the previous tick's perch, the
// animation step and the fade step, in that order.
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "mascot_fixture.h"

namespace murla::test {
namespace {

using Log = std::vector<std::string>;

TEST_F(MascotTest, FirstTickGoesTo30Minus126AndTheSecondOntoThePerch) {
  desk.AddWindow(TRect{200, 300, 900, 800});
  Start();
  TickAt(1000);
  EXPECT_EQ(desk.moves, (std::vector<TPoint>{{30, 154}, {30, -126}}));
  TickAt(1000);
  EXPECT_EQ(desk.moves, (std::vector<TPoint>{{30, 154}, {30, -126}, {230, -126}, {230, 174}}))
      << "Left and Top are set one at a time";
}

// The placement follows the perch found by the previous tick, measured now.
TEST_F(MascotTest, ChangeOfPerchShowsOneTickLater) {
  const WindowHandle a = desk.AddWindow(TRect{100, 400, 600, 700});
  Start();
  TickAt(1000);
  TickAt(1001);
  ASSERT_EQ(Seam(form).FPerchWnd(), a);
  const WindowHandle b = desk.AddWindow(TRect{300, 200, 900, 500}, sim::kTitled, true, 1);
  desk.Find(a)->rect = TRect{110, 410, 610, 710};  // A moves meanwhile
  TickAt(1002);
  EXPECT_EQ(Seam(form).FPerchWnd(), b);
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), (TPoint{140, 284})) << "on A's new rectangle";
  TickAt(1003);
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), (TPoint{330, 74})) << "now on B";
}

TEST_F(MascotTest, TickPlacesThenAnimatesThenFades) {
  desk.AddWindow(TRect{100, 400, 600, 700});
  Start();
  form.SetAlphaBlend(true);
  desk.cursor = TPoint{50, 0};  // on the figure once the window stands at (30, -126)
  desk.log.clear();
  TickAt(2000);
  EXPECT_EQ(desk.log, (Log{"move 30,154", "move 30,-126", "load MURLA_A_2", "picture", "alpha 254 keyed+alpha"}));
}

TEST_F(MascotTest, QuietTickMakesNoCallToTheWindow) {
  desk.AddWindow(TRect{100, 400, 600, 700});
  Start();
  TickAt(1001);
  TickAt(1002);
  desk.log.clear();
  desk.now = 1010;
  form.Timer1Timer();
  EXPECT_TRUE(desk.log.empty()) << desk.log.front();
}

// Only the three keys together close the program; the keys are asked in a
// fixed order, up to the first that is not held, and the tick goes on.
TEST_F(MascotTest, CloseChord) {
  using K = ChordKey;
  const struct {
    std::set<ChordKey> held;
    int closes;
    std::vector<ChordKey> asked;
  } cases[] = {
      {{}, 0, {K::Control}},
      {{K::Control}, 0, {K::Control, K::Shift}},
      {{K::Shift, K::F12}, 0, {K::Control}},
      {{K::Control, K::F12}, 0, {K::Control, K::Shift}},
      {{K::Control, K::Shift}, 0, {K::Control, K::Shift, K::F12}},
      {{K::Control, K::Shift, K::F12}, 1, {K::Control, K::Shift, K::F12}},
  };
  Start();
  for (const auto& c : cases) {
    desk.keysHeld = c.held;
    desk.keyQueries.clear();
    desk.closes = 0;
    desk.framesLoaded.clear();
    SetState(0, 1);
    form.Timer1Timer();
    EXPECT_EQ(desk.closes, c.closes);
    EXPECT_EQ(desk.keyQueries, c.asked);
    EXPECT_EQ(desk.framesLoaded.size(), 1u) << "the animation step still runs";
  }
}

// A frame that cannot be loaded ends the tick: no fade step, and the next
// tick carries on from the state left behind.
TEST_F(MascotTest, FailedFrameEndsTheTickAndTheNextTickCarriesOn) {
  Start();
  form.SetAlphaBlend(true);
  desk.cursor = TPoint{50, 0};  // on the figure once the window stands at (30, -126)
  const RgbaImage saved = desk.frames["MURLA_A_2"];
  desk.frames.erase("MURLA_A_2");
  const int picture = desk.pictureChanges;
  desk.now = 1100;
  try {
    form.Timer1Timer();
    FAIL() << "no error";
  } catch (const EPNGCouldNotLoadResource& e) {
    EXPECT_EQ(e.Message(), "The png image could not be loaded from the resource ID.");
  }
  EXPECT_EQ(form.AlphaBlendValue(), 255) << "the fade did not run";
  EXPECT_EQ(Seam(form).FFadeTick(), 0u);
  EXPECT_EQ(desk.pictureChanges, picture) << "nothing was drawn";
  EXPECT_EQ(Seam(form).FPhase(), 2) << "the phase had moved on before the load";
  desk.frames["MURLA_A_2"] = saved;
  desk.now = 1101;
  form.Timer1Timer();
  EXPECT_EQ(desk.framesLoaded.back(), "MURLA_A_3");
  EXPECT_EQ(form.AlphaBlendValue(), 254);
}

}  // namespace
}  // namespace murla::test
