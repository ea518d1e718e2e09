// What the engine tells a loop that learns of moves from the window system
// and checks that it does (MascotEngine::Perch, PerchRect): the perch found
// by the last tick, and the rectangle the last tick read of the one found
// before it; and whether fading is on (MascotEngine::Fading).
#include "engine/engine.h"
#include "mascot_fixture.h"

namespace murla::test {
namespace {

class PerchReading : public ::testing::Test {
 protected:
  sim::SimDesktop desk;
  MascotEngine engine{desk, desk};

  void TickAt(TickCount when) {
    desk.now = when;
    engine.Tick();
  }
};

TEST_F(PerchReading, FollowsTheTicksOneBehindTheSearch) {
  const WindowHandle perch = desk.AddWindow(kPerch);
  desk.now = 1000;
  engine.Create();
  engine.WindowCreated();
  EXPECT_EQ(engine.Perch(), kNoWindow) << "before the first tick";
  EXPECT_EQ(engine.PerchRect(), TRect{});

  TickAt(2000);
  EXPECT_EQ(engine.Perch(), perch) << "the first tick finds the perch";
  EXPECT_EQ(engine.PerchRect(), TRect{}) << "and reads the rectangle of no window";

  TickAt(2001);
  EXPECT_EQ(engine.PerchRect(), kPerch) << "the second tick reads the perch it sits on";

  const TRect moved{100, 300, 900, 700};
  desk.Find(perch)->rect = moved;
  TickAt(2500);
  EXPECT_EQ(engine.Perch(), perch);
  EXPECT_EQ(engine.PerchRect(), moved) << "a moved perch is read afresh";

  const WindowHandle other = desk.AddWindow(TRect{50, 600, 1000, 1000}, sim::kTitled, true, 1);
  desk.DestroyWindow(perch);
  TickAt(3000);
  EXPECT_EQ(engine.Perch(), other) << "the perch closed: the search finds the next";
  EXPECT_EQ(engine.PerchRect(), moved) << "the closed perch's read fails: the rectangle stays";
  TickAt(3001);
  EXPECT_EQ(engine.PerchRect(), (TRect{50, 600, 1000, 1000}));
}

TEST_F(PerchReading, FadingFollowsTheSettingAndTheMenu) {
  desk.now = 1000;
  engine.Create();
  EXPECT_FALSE(engine.Fading()) << "off with no settings file";
  engine.MenuCommandChosen(MenuCommand::Fading);
  EXPECT_TRUE(engine.Fading());
  engine.MenuCommandChosen(MenuCommand::Fading);
  EXPECT_FALSE(engine.Fading());
}

}  // namespace
}  // namespace murla::test
