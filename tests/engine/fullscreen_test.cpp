// The full-screen courtesy, and the return after the window was moved by
// someone else.
#include "engine/ini_file.h"
#include "mascot_fixture.h"

namespace murla::test {
namespace {

class FullScreenTest : public MascotTest {
 protected:
  WindowHandle perch = kNoWindow;
  void SetUp() override {
    desk.monitor = TRect{0, 0, 1920, 1080};
    perch = desk.AddWindow(kPerch);
  }
};

// Which foreground windows hide the mascot.
TEST_F(FullScreenTest, RuleTable) {
  const struct {
    const char* what;
    TRect rect;
    WindowTraits traits;
    bool visible;
    bool foreground;    // the window is the foreground window
    bool desktopOrOwn;  // the desktop's or this program's window
    bool hides;
  } cases[] = {
      {"full-screen popup in the foreground", {0, 0, 1920, 1080}, sim::kBorderless, true, true, false, true},
      {"larger than the monitor", {-10, -10, 1930, 1090}, sim::kBorderless, true, true, false, true},
      {"maximised window, the taskbar showing", {-8, -8, 1928, 1048}, WindowTraits{.titleBar = true, .maximised = true}, true,
       true, false, false},
      {"one pixel short at the right", {0, 0, 1919, 1080}, sim::kBorderless, true, true, false, false},
      {"one pixel short at the top", {0, 1, 1920, 1080}, sim::kBorderless, true, true, false, false},
      {"full-screen, not in the foreground", {0, 0, 1920, 1080}, sim::kBorderless, true, false, false, false},
      {"full-screen on the next monitor", {1920, 0, 3840, 1080}, sim::kBorderless, true, true, false, false},
      {"the desktop", {0, 0, 1920, 1080}, sim::kBorderless, true, true, true, false},
      {"the program's own window", {-100, -100, 3000, 3000}, sim::kTitled, true, true, true, false},
      {"a hidden full-screen window", {0, 0, 1920, 1080}, sim::kBorderless, false, true, false, false},
      // Where the window system says which windows are full screen (X11),
      // its word holds: a maximised window on a monitor without a panel
      // covers the monitor and is no full-screen program.
      {"maximised over the whole monitor, said not full screen", {0, 0, 1920, 1080},
       WindowTraits{.titleBar = true, .maximised = true, .fullScreen = false}, true, true, false, false},
      {"said full screen", {0, 0, 1920, 1080}, WindowTraits{.fullScreen = true}, true, true, false, true},
      {"said full screen, on the next monitor", {1920, 0, 3840, 1080}, WindowTraits{.fullScreen = true}, true, true,
       false, false},
  };
  for (const auto& c : cases) {
    sim::SimDesktop d;
    d.monitor = TRect{0, 0, 1920, 1080};
    const WindowHandle w = d.AddWindow(c.rect, c.traits, c.visible);
    const WindowHandle other = d.AddWindow(TRect{100, 100, 900, 700});
    d.foreground = c.foreground ? w : other;
    if (c.desktopOrOwn) d.desktopOrOwn.insert(w);
    TForm1 f{d, d};
    f.FormCreate();
    f.HandleCreated();
    f.Timer1Timer();
    EXPECT_EQ(f.Visible(), !c.hides) << c.what;
    EXPECT_EQ(d.mascotVisible, !c.hides) << c.what;
  }
}

TEST_F(FullScreenTest, NoForegroundWindowOrOneThatIsGone) {
  Start();
  for (const WindowHandle foreground : {kNoWindow, WindowHandle{9999}}) {
    desk.foreground = foreground;
    TickAt(desk.now + 1);
    EXPECT_TRUE(form.Visible()) << foreground;
    EXPECT_TRUE(desk.mascotVisible) << foreground;
  }
}

// Hidden while the full-screen window is in the foreground, back on its
// perch at the first tick after; the perch is followed all the while.
TEST_F(FullScreenTest, HidesAndComesBackOnItsPerch) {
  ASSERT_NO_FATAL_FAILURE(StartOnPerch());
  const WindowHandle game = desk.AddWindow(TRect{0, 0, 1920, 1080}, sim::kBorderless, true, 1);
  desk.foreground = game;
  ClearLogs();
  TickAt(2002);
  EXPECT_EQ(desk.log, std::vector<std::string>{"hide"});
  TickAt(2003);
  EXPECT_EQ(desk.log, std::vector<std::string>{"hide"}) << "hidden once, not at every tick";

  desk.Find(perch)->rect = TRect{700, 600, 1500, 1000};
  TickAt(2004);
  EXPECT_EQ(desk.moves.back(), (TPoint{730, 474})) << "the hidden window follows its perch";

  desk.DestroyWindow(game);
  desk.foreground = perch;
  desk.log.clear();
  TickAt(2005);
  EXPECT_EQ(desk.log, std::vector<std::string>{"show"}) << "shown at the first tick after, already in place";
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), (TPoint{730, 474}));
  EXPECT_TRUE(form.Visible());
}

// The figure's monitor is the one under its seat, as for the display scale,
// not the one holding most of its window: with the perch at Left 1790 the
// figure sits on the left monitor while most of its window lies on the right.
TEST_F(FullScreenTest, TheMonitorUnderTheSeatCounts) {
  const struct {
    const char* what;
    TRect video;
    bool hides;
  } cases[] = {
      {"a video on the left monitor, under the figure", {0, 0, 1920, 1080}, true},
      {"a video on the right monitor, under most of the window", {1920, 0, 3840, 1080}, false},
  };
  for (const auto& c : cases) {
    sim::SimDesktop d;
    d.monitors = {Monitor{TRect{0, 0, 1920, 1080}, 96}, Monitor{TRect{1920, 0, 3840, 1080}, 96}};
    d.AddWindow(TRect{1790, 500, 2600, 900});
    TForm1 f{d, d};
    f.FormCreate();
    f.HandleCreated();
    f.Timer1Timer();
    f.Timer1Timer();
    ASSERT_EQ((TPoint{f.Left(), f.Top()}), (TPoint{1820, 374}));
    d.foreground = d.AddWindow(c.video, sim::kBorderless, true, 1);
    f.Timer1Timer();
    EXPECT_EQ(d.mascotVisible, !c.hides) << c.what;
  }
}

// Hiding does not touch the animation: the same ticks put up the same frames
// at the same moments whether the window is hidden or not.
TEST_F(FullScreenTest, AnimationRunsOnWhileHidden) {
  auto run = [](bool fullScreen) {
    sim::SimDesktop d;
    d.AddWindow(kPerch);
    if (fullScreen) d.foreground = d.AddWindow(TRect{0, 0, 1920, 1080}, sim::kBorderless, true, 1);
    for (int i = 0; i < 200; ++i) d.draws.push_back(i % 7);
    TForm1 f{d, d};
    d.now = 1000;
    f.FormCreate();
    f.HandleCreated();
    std::vector<std::string> frames;
    for (TickCount t = 1000; t < 60000; t += 7) {
      d.now = t;
      f.Timer1Timer();
      if (!d.framesLoaded.empty()) frames.push_back(std::to_string(t) + " " + d.framesLoaded.back());
      d.framesLoaded.clear();
    }
    EXPECT_EQ(f.Visible(), !fullScreen);
    return frames;
  };
  const std::vector<std::string> shown = run(false);
  EXPECT_GT(shown.size(), 5u);
  EXPECT_EQ(run(true), shown);
}

// A hidden window shows no figure for the cursor to rest on: the fade climbs.
TEST_F(FullScreenTest, NoFadeUnderTheCursorWhileHidden) {
  desk.files[SettingsFilePath(desk.exePath)] = "[GENERAL]\r\nAlphaBlending=1\r\n";
  Start();
  TickAt(2000);
  TickAt(2001);
  form.SetAlphaBlendValue(200);
  desk.cursor = TPoint{form.Left() + 30, form.Top() + 100};  // on the figure
  ASSERT_TRUE(IsCursorOverMascot(form));
  desk.foreground = desk.AddWindow(TRect{0, 0, 1920, 1080}, sim::kBorderless, true, 1);
  for (TickCount t = 3000; t < 3000 + 20 * 11; t += 11) TickAt(t);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(IsCursorOverMascot(form));
  EXPECT_EQ(form.AlphaBlendValue(), 220);
}

// HideInFullscreen=0 keeps the mascot shown and asks nothing of the system.
TEST_F(FullScreenTest, SwitchedOffByTheSettingsFile) {
  struct CountingDesk : sim::SimDesktop {
    int foregroundQueries = 0;
    WindowHandle GetForegroundWindow() override {
      ++foregroundQueries;
      return SimDesktop::GetForegroundWindow();
    }
  };
  const struct {
    const char* file;
    bool hides;
  } cases[] = {
      {"[GENERAL]\r\nHideInFullscreen=0\r\n", false},
      {"[GENERAL]\r\nHideInFullscreen=1\r\n", true},
      {"[GENERAL]\r\nHideInFullscreen=yes\r\n", true},
      {"[GENERAL]\r\nSoundsEnable=0\r\n", true},
      {nullptr, true},
  };
  for (const auto& c : cases) {
    CountingDesk d;
    if (c.file != nullptr) d.files[SettingsFilePath(d.exePath)] = c.file;
    const auto before = d.files;
    d.foreground = d.AddWindow(TRect{0, 0, 1920, 1080}, sim::kBorderless);
    TForm1 f{d, d};
    f.FormCreate();
    f.HandleCreated();
    f.Timer1Timer();
    const std::string what = c.file ? c.file : "no file";
    EXPECT_EQ(f.HideInFullscreen(), c.hides) << what;
    EXPECT_EQ(d.mascotVisible, !c.hides) << what;
    if (!c.hides) {
      EXPECT_EQ(d.foregroundQueries, 0) << what;
    }
    EXPECT_EQ(d.files, before) << "nothing written at start-up: " << what;
  }
}

// Moved by someone else: Left and Top follow without a call to the system,
// and the next tick puts the window back on its perch.
TEST_F(MascotTest, ReturnsAfterAMoveFromOutside) {
  desk.AddWindow(kPerch);
  ASSERT_NO_FATAL_FAILURE(StartOnPerch());

  form.WindowMoved(900, 20);
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), (TPoint{900, 20}));
  EXPECT_TRUE(desk.log.empty()) << "learning of the move makes no call";
  TickAt(2002);
  EXPECT_EQ(desk.moves.back(), kOnPerch);
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), kOnPerch);

  // Only the top moved: one move puts it back. A "move" to where it stands
  // already needs none.
  desk.moves.clear();
  form.WindowMoved(430, 700);
  TickAt(2003);
  EXPECT_EQ(desk.moves, std::vector<TPoint>{kOnPerch});
  desk.moves.clear();
  form.WindowMoved(kOnPerch.X, kOnPerch.Y);
  TickAt(2004);
  EXPECT_TRUE(desk.moves.empty());
}

}  // namespace
}  // namespace murla::test
