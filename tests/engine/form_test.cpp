// The mascot window's creation, its properties and its menu commands.
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "mascot_fixture.h"

namespace murla::test {
namespace {

TEST_F(MascotTest, FormCreateSetsUpTheFirstFrameAndTheSwitches) {
  // The clock is set first so the frame tick FormCreate records can be checked: 4242 in, 4242 out,
  // with no hold yet.
  desk.now = 4242;
  form.FormCreate();
  EXPECT_EQ(desk.framesLoaded, std::vector<std::string>{"MURLA_A_1"});
  EXPECT_EQ(Seam(form).FPhase(), 1);
  EXPECT_EQ(Seam(form).FAnimation(), 0);
  EXPECT_EQ(Seam(form).FFrameTick(), 4242u);
  EXPECT_EQ(Seam(form).FFrameDelay(), 0u);
  EXPECT_EQ(Seam(form).FPerchWnd(), kNoWindow);
  EXPECT_EQ(Seam(form).FPerchRect(), TRect{});
  EXPECT_EQ(Seam(form).FFadeTick(), 0u);
  // No config.ini: fading off, sounds on, and no file written.
  EXPECT_FALSE(form.AlphaBlend());
  EXPECT_TRUE(Seam(form).FSoundsEnabled());
  EXPECT_EQ(form.N1Caption(), "Прозрачность выкл");
  EXPECT_EQ(form.N4Caption(), "Звуки вкл");
  EXPECT_TRUE(desk.files.empty());
  EXPECT_EQ(Seam(form).FSettings()->FileName(), "C:\\Program Files\\Murla\\config.ini");
  EXPECT_EQ((TPoint{form.Left(), form.Top()}), (TPoint{362, 154}));
  EXPECT_TRUE(desk.opacityCalls.empty()) << "no window yet";
}

TEST_F(MascotTest, FormCreateWithoutTheFirstFrameStopsThere) {
  desk.frames.erase("MURLA_A_1");
  EXPECT_THROW(form.FormCreate(), EPNGCouldNotLoadResource);
  // The throw leaves the phase at 1, the frame tick at 0 and the fuchsia fill in place.
  EXPECT_EQ(Seam(form).FPhase(), 1);
  EXPECT_EQ(Seam(form).FFrameTick(), 0u);
  EXPECT_EQ(form.Picture().Pixel(30, 100), clFuchsia) << "nothing shows";
  // The window still comes up, and the first step shows the next frame.
  form.HandleCreated();
  // With frame tick 0 and no hold, a tick at 5 is past due, so the first step loads a frame over
  // the fuchsia.
  desk.now = 5;
  form.Timer1Timer();
  EXPECT_NE(form.Picture().Pixel(30, 100), clFuchsia);
}

TEST_F(MascotTest, HandleCreationAppliesTheColourKey) {
  form.FormCreate();
  form.HandleCreated();
  // Exactly one opacity call: 255 with blending off, which is the colour key alone.
  ASSERT_EQ(desk.opacityCalls.size(), 1u);
  EXPECT_EQ(desk.opacityCalls[0].alpha, 255);
  EXPECT_EQ(desk.opacityCalls[0].blended, false);
}

TEST_F(MascotTest, SettingAPropertyToItsValueMakesNoCall) {
  Start();
  form.SetLeft(362);
  form.SetTop(154);
  form.SetAlphaBlend(false);
  form.SetAlphaBlendValue(255);
  // Each setter above meets the value Start left, so none of them reaches the desktop.
  EXPECT_TRUE(desk.log.empty());
  form.SetLeft(10);
  form.SetAlphaBlendValue(100);
  form.SetAlphaBlend(true);
  // The move keeps Top 154. A new alpha value is sent even with blending off, as keyed only, and
  // turning blending on resends it as keyed+alpha.
  EXPECT_EQ(desk.log, (std::vector<std::string>{"move 10,154", "alpha 100 keyed", "alpha 100 keyed+alpha"}));
}

TEST_F(MascotTest, MenuCommands) {
  Start();
  form.N1Click();
  EXPECT_TRUE(form.AlphaBlend());
  EXPECT_EQ(form.N1Caption(), "Прозрачность вкл");
  form.N4Click();
  EXPECT_FALSE(Seam(form).FSoundsEnabled());
  EXPECT_EQ(form.N4Caption(), "Звуки выкл");
  form.N5Click();
  form.N3Click();
  EXPECT_EQ(desk.aboutShows, 1);
  EXPECT_EQ(desk.closes, 1);
}

TEST_F(MascotTest, FailedWriteKeepsTheFlip) {
  Start();
  desk.readOnly.insert(Seam(form).FSettings()->FileName());
  try {
    // The switch flips before the write is tried, so when the write throws the form already shows
    // blending on.
    form.N1Click();
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to C:\\Program Files\\Murla\\config.ini");
  }
  EXPECT_TRUE(form.AlphaBlend());
  EXPECT_EQ(form.N1Caption(), "Прозрачность вкл");
  EXPECT_TRUE(desk.files.empty());
}

// The loop may sleep until the next moment a tick could change something.
TEST_F(MascotTest, IdleWait) {
  // A step falls due at frameTick + hold + 1, and the fade gate, counted only while blending, at
  // fadeTick + 11; the sooner of the two counts, capped at 8 ms. So 1000 + 60 + 1 = 1061, and now
  // 1058 waits 3. With hold 5 the step at 1006 beats the gate at 1011, so 1001 waits 5. Ticks
  // wrap: 0xFFFFFFF0 + 31 is 15, so now 10 waits 5.
  const struct {
    const char* what;
    TickCount frameTick;
    std::uint32_t hold;
    bool fading;
    TickCount fadeTick;
    TickCount now;
    std::uint32_t wait;
  } cases[] = {
      {"long hold: poll", 1000, 3500, false, 0, 1000, 8},
      {"hold ends in 3 ms", 1000, 60, false, 0, 1058, 3},
      {"hold ends at the next ms", 1000, 60, false, 0, 1060, 1},
      {"step due", 1000, 60, false, 0, 1061, 0},
      {"fade due", 1000, 3500, true, 1000, 1011, 0},
      {"fade gate in 4 ms", 1000, 3500, true, 1000, 1007, 4},
      {"fade gate after the hold", 1000, 5, true, 1000, 1001, 5},
      {"across the wrap", 0xFFFFFFF0u, 30, false, 0, 0xFFFFFFFEu, 8},
      {"across the wrap, soon", 0xFFFFFFF0u, 30, false, 0, 10, 5},
  };
  Start();
  for (const auto& c : cases) {
    Seam(form).FFrameTick() = c.frameTick;
    Seam(form).FFrameDelay() = c.hold;
    form.SetAlphaBlend(c.fading);
    Seam(form).FFadeTick() = c.fadeTick;
    EXPECT_EQ(form.IdleWaitMs(c.now), c.wait) << c.what;
  }
}

}  // namespace
}  // namespace murla::test

namespace murla::test {
namespace {

// A settings file that is there but cannot be read gives the defaults, and a
// flip leaves it alone instead of replacing it.
TEST_F(MascotTest, UnreadableSettingsFileIsNeverReplaced) {
  const std::string path = "C:\\Program Files\\Murla\\config.ini";
  // The file holds the opposite of both defaults, so the defaults read below show that its content
  // was never taken in.
  desk.files[path] = "[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=0\r\n; notes\r\n";
  desk.unreadable.insert(path);
  Start();
  EXPECT_FALSE(form.AlphaBlend());
  EXPECT_TRUE(Seam(form).FSoundsEnabled());
  EXPECT_THROW(form.N4Click(), EIniFileException);
  EXPECT_EQ(desk.files[path], "[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=0\r\n; notes\r\n");
}

}  // namespace
}  // namespace murla::test
