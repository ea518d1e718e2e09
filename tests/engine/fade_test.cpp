// The hover fade: the opacity walks towards 50 while the cursor rests on the
// figure and back towards 255 when it leaves, one unit per step, a step at
// most every 11 ms.
#include "mascot_fixture.h"

namespace murla::test {
namespace {

class FadeTest : public MascotTest {
 protected:
  // The test frame's figure covers window columns 10..49, rows 20..189.
  static constexpr TPoint kOnFigure{30, 100};
  static constexpr TPoint kOnKeyColour{100, 100};

  void SetUp() override {
    Start();
    form.SetAlphaBlend(true);
    ClearLogs();
  }
  void CursorAt(TPoint inWindow) { desk.cursor = TPoint{form.Left() + inWindow.X, form.Top() + inWindow.Y}; }
  void FadeAt(TickCount when) {
    desk.now = when;
    form.FadeStep();
  }
};

TEST_F(FadeTest, FadesDownToTheFloorAndStaysThere) {
  CursorAt(kOnFigure);
  TickCount t = 5000;
  for (int i = 0; i < 205; ++i, t += 11) FadeAt(t);
  EXPECT_EQ(form.AlphaBlendValue(), 50);
  EXPECT_EQ(desk.opacityCalls.size(), 205u);
  EXPECT_EQ(desk.opacityCalls.back().blended, true);
  FadeAt(t + 100);
  EXPECT_EQ(form.AlphaBlendValue(), 50);
  EXPECT_EQ(Seam(form).FFadeTick(), t + 100) << "the stamp moves at the floor too";
  EXPECT_EQ(desk.opacityCalls.size(), 205u) << "no call when the value stays";
}

TEST_F(FadeTest, CeilingKeepsTheStampMoving) {
  CursorAt(kOnKeyColour);
  FadeAt(5000);
  EXPECT_EQ(form.AlphaBlendValue(), 255);
  EXPECT_EQ(Seam(form).FFadeTick(), 5000u);
  EXPECT_TRUE(desk.opacityCalls.empty());
}

// The step needs more than 10 ms since the stamp, across the wrap too.
TEST_F(FadeTest, TimeGate) {
  const struct {
    TickCount stamp, now;
    bool steps;
  } cases[] = {{1000, 1005, false}, {1000, 1010, false}, {1000, 1011, true},
               {0xFFFFFFFCu, 6, false}, {0xFFFFFFFCu, 7, true}};
  CursorAt(kOnFigure);
  for (const auto& c : cases) {
    form.SetAlphaBlendValue(200);
    Seam(form).FFadeTick() = c.stamp;
    FadeAt(c.now);
    EXPECT_EQ(form.AlphaBlendValue(), c.steps ? 199 : 200) << c.stamp << " -> " << c.now;
    EXPECT_EQ(Seam(form).FFadeTick(), c.steps ? c.now : c.stamp);
  }
}

TEST_F(FadeTest, ReversesAtTheNextStepWhenTheCursorLeaves) {
  CursorAt(kOnFigure);
  TickCount t = 5000;
  for (int i = 0; i < 30; ++i, t += 11) FadeAt(t);
  EXPECT_EQ(form.AlphaBlendValue(), 225);
  CursorAt(kOnKeyColour);
  FadeAt(t);
  EXPECT_EQ(form.AlphaBlendValue(), 226);
}

// Only the figure's own pixels count: key-coloured pixels and points just
// outside the window do not.
TEST_F(FadeTest, HoverCountsOnlyFigurePixels) {
  const struct {
    const char* where;
    TPoint at;  // relative to the window's top-left corner
    bool over;
  } cases[] = {
      {"figure", {30, 100}, true},
      {"half-transparent edge pixel", {9, 20}, true},
      {"key colour inside the window", {100, 100}, false},
      {"left edge column", {0, 100}, false},
      {"column right of the window", {250, 100}, false},
      {"row below the window", {30, 250}, false},
      {"above", {30, -1}, false},
  };
  for (const auto& c : cases) {
    CursorAt(c.at);
    EXPECT_EQ(IsCursorOverMascot(form), c.over) << c.where;
  }
}

TEST_F(FadeTest, FadingOffLeavesTheValueAndRestoresItWhenOnAgain) {
  CursorAt(kOnFigure);
  TickCount t = 5000;
  for (int i = 0; i < 135; ++i, t += 11) FadeAt(t);
  ASSERT_EQ(form.AlphaBlendValue(), 120);
  form.SetAlphaBlend(false);
  EXPECT_EQ(desk.opacityCalls.back().blended, false) << "opaque at once";
  const TickCount stamp = Seam(form).FFadeTick();
  for (int i = 0; i < 10; ++i, t += 11) FadeAt(t);
  EXPECT_EQ(form.AlphaBlendValue(), 120);
  EXPECT_EQ(Seam(form).FFadeTick(), stamp);
  form.SetAlphaBlend(true);
  EXPECT_EQ(desk.opacityCalls.back().alpha, 120) << "the kept value applies at once";
  EXPECT_EQ(desk.opacityCalls.back().blended, true);
}

}  // namespace
}  // namespace murla::test
