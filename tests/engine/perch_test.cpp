// The perch search: which window below the mascot carries it, under the
// search's time limit, and where the mascot is placed on it.
#include "mascot_fixture.h"

namespace murla::test {
namespace {

TEST_F(MascotTest, PerchCandidateRule) {
  const struct {
    const char* what;
    TRect rect;
    WindowTraits traits;
    bool qualifies;
  } cases[] = {
      {"titled", {100, 100, 400, 300}, sim::kTitled, true},
      {"80 wide", {100, 100, 180, 300}, sim::kTitled, false},
      {"81 wide", {100, 100, 181, 300}, sim::kTitled, true},
      {"right edge at 80", {-100, 100, 80, 300}, sim::kTitled, false},
      {"right edge at 81", {-100, 100, 81, 300}, sim::kTitled, true},
      {"sizing border only", {0, 0, 500, 500}, sim::kSizable, true},
      {"maximised, no frame", {0, 0, 1920, 1080}, sim::kMaximised, true},
      {"borderless popup", {0, 0, 1920, 1080}, sim::kBorderless, false},
      {"inverted", {400, 100, 100, 300}, sim::kTitled, false},
      {"extreme", {INT32_MIN, 0, INT32_MAX, 10}, sim::kTitled, true},
  };
  for (const auto& c : cases) {
    const WindowHandle w = desk.AddWindow(c.rect, c.traits);
    EXPECT_EQ(IsPerchCandidate(desk, w), c.qualifies) << c.what;
  }
  EXPECT_FALSE(IsPerchCandidate(desk, kNoWindow));
  EXPECT_FALSE(IsPerchCandidate(desk, 9999)) << "a handle that names no window";
}

TEST_F(MascotTest, SearchTakesTheFirstVisibleCandidateBelowTheMascot) {
  desk.AddWindow(TRect{0, 0, 1000, 1000}, sim::kTitled, false);  // hidden
  desk.AddWindow(TRect{0, 0, 500, 300}, sim::kBorderless);              // borderless
  const WindowHandle titled = desk.AddWindow(TRect{100, 50, 400, 300});
  desk.AddWindow(TRect{0, 0, 800, 600});
  Start();
  EXPECT_EQ(form.FindPerchWindow(), titled);
}

TEST_F(MascotTest, VisibilityIsAskedOnlyOfCandidates) {
  struct CountingDesk : sim::SimDesktop {
    int visibilityQueries = 0;
    bool IsWindowVisible(WindowHandle w) override {
      ++visibilityQueries;
      return SimDesktop::IsWindowVisible(w);
    }
  } d;
  d.AddWindow(TRect{0, 0, 500, 300}, sim::kBorderless);
  d.AddWindow(TRect{0, 0, 50, 300});
  d.AddWindow(TRect{0, 0, 500, 300});
  TForm1 f{d, d};
  f.FindPerchWindow();
  EXPECT_EQ(d.visibilityQueries, 1);
}

TEST_F(MascotTest, AnotherTopmostWindowBelowTheMascotWins) {
  // The Z-order below the mascot: the other topmost window, then ordinary ones.
  const WindowHandle topmost = desk.AddWindow(TRect{500, 500, 700, 700});
  desk.AddWindow(TRect{0, 0, 1920, 1040});
  Start();
  EXPECT_EQ(form.FindPerchWindow(), topmost);
}

TEST_F(MascotTest, PlacementOnThePerch) {
  const struct {
    TRect perch;
    TPoint at;
  } cases[] = {
      {{-4, 50, 500, 400}, {30, -76}},       {{0, 300, 500, 400}, {30, 174}},
      {{5, 300, 500, 400}, {35, 174}},       {{-3000, -5000, 500, 400}, {30, -5126}},
      {{6000, 9000, 7000, 9500}, {6030, 8874}},
  };
  for (const auto& c : cases) {
    sim::SimDesktop d;
    d.AddWindow(c.perch);
    EXPECT_EQ(PlacedOnPerch(d), c.at) << c.perch.Left << "," << c.perch.Top;
  }
}

TEST_F(MascotTest, PerchClosedBetweenTicksLeavesTheMascotWhereItIs) {
  const WindowHandle a = desk.AddWindow(TRect{100, 300, 600, 700});
  const WindowHandle b = desk.AddWindow(TRect{400, 500, 900, 900});
  Start();
  TickAt(1001);
  TickAt(1002);
  ASSERT_EQ(Seam(form).FPerchWnd(), a);
  desk.DestroyWindow(a);
  desk.moves.clear();
  TickAt(1003);
  EXPECT_TRUE(desk.moves.empty()) << "the mascot stays on the last rectangle read";
  EXPECT_EQ(Seam(form).FPerchWnd(), b);
  TickAt(1004);
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), (TPoint{430, 374}));
}

// The seat's window is the one whose rectangle placed the mascot: the perch
// of the tick before, kept while no window takes its place.
TEST_F(MascotTest, SeatWindowIsTheWindowThePlaceCameFrom) {
  const WindowHandle a = desk.AddWindow(TRect{100, 300, 600, 700});
  const WindowHandle b = desk.AddWindow(TRect{400, 500, 900, 900});
  Start();
  EXPECT_EQ(form.SeatWindow(), kNoWindow) << "before the first tick";
  TickAt(1001);
  TickAt(1002);
  EXPECT_EQ(form.SeatWindow(), a);
  desk.Find(a)->visible = false;
  TickAt(1003);
  EXPECT_EQ(form.SeatWindow(), a) << "the place still came from the hidden window";
  TickAt(1004);
  EXPECT_EQ(form.SeatWindow(), b);
  desk.Find(b)->visible = false;
  TickAt(1005);
  TickAt(1006);
  EXPECT_EQ(Seam(form).FPerchWnd(), kNoWindow);
  EXPECT_EQ(form.SeatWindow(), b) << "no perch: the last one's place, and its window";
  desk.DestroyWindow(b);
  TickAt(1007);
  EXPECT_EQ(form.SeatWindow(), b) << "gone, it still gave the place";
  desk.Find(a)->visible = true;
  TickAt(1008);
  TickAt(1009);
  EXPECT_EQ(form.SeatWindow(), a);
}

// With no window that qualifies the walk ends at the bottom of the Z-order
// and gives no window, without waiting out its time limit; the mascot stays
// where it was.
TEST_F(MascotTest, NoCandidateEndsAtTheBottomAndKeepsThePlace) {
  const WindowHandle a = desk.AddWindow(TRect{100, 300, 600, 700});
  Start();
  TickAt(1001);
  TickAt(1002);
  desk.Find(a)->traits = sim::kBorderless;  // it no longer qualifies
  desk.msPerTickRead = 1;
  desk.now = 5000;
  const std::size_t movesBefore = desk.moves.size();
  const WindowHandle found = form.FindPerchWindow();
  EXPECT_EQ(found, kNoWindow);
  EXPECT_LT(desk.now - 5000, 10u) << "the walk stops at the bottom, not at its time limit";
  Seam(form).FPerchWnd() = found;
  TickAt(desk.now + 1);
  EXPECT_EQ(desk.moves.size(), movesBefore) << "no perch: the mascot stays where it was";
}

TEST_F(MascotTest, LimitStopsAnEndlessZOrderAtAnUntestedWindow) {
  // Each step down the Z-order meets a new, unsuitable window and takes 1 ms.
  desk.onStep = [this](WindowHandle) { desk.AddWindow(TRect{0, 0, 10, 10}); };
  desk.msPerWindowStep = 1;
  Start(0xFFFFFFF0u);  // the clock wraps during the walk
  desk.now = 0xFFFFFFF0u;
  const WindowHandle found = form.FindPerchWindow();
  EXPECT_NE(found, kNoWindow);
  EXPECT_FALSE(IsPerchCandidate(desk, found)) << "the window where the walk stood";
  EXPECT_EQ(desk.now, 0xFFFFFFF0u + 61u) << "stopped at the first reading past 60 ms";
}

TEST_F(MascotTest, WindowDestroyedUnderTheWalkEndsItAtTheBottom) {
  const WindowHandle a = desk.AddWindow(TRect{0, 0, 10, 10});
  desk.AddWindow(TRect{100, 100, 600, 600});
  desk.onStep = [&](WindowHandle from) {
    if (from == a) desk.DestroyWindow(a);
  };
  desk.msPerTickRead = 1;
  Start();
  EXPECT_EQ(form.FindPerchWindow(), kNoWindow);
}

}  // namespace
}  // namespace murla::test
