// The animation script: every row of its transition table, its timing test,
// and the sequences that the rows make together.
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "script_step_fixture.h"

namespace murla::test {
namespace {

struct Row {
  const char* name;
  std::int32_t animation, phase;
  std::vector<std::int32_t> draws;  // answers of the random draws, in order
  Log log;                          // what the step does, clock readings included
  std::uint32_t hold;
  std::int32_t animationAfter, phaseAfter;
  std::vector<std::int32_t> ranges;  // the N of each draw
  int reseeds;
};

const Log Frame(const char* name) { return {"load " + std::string(name), "picture"}; }

const Log kTick = {"tick"};

std::vector<Row> Rows() {
  return {
      {"idle_half_closed", 0, 1, {}, Join({kTick, Frame("MURLA_A_2"), kTick}), 60, 0, 2, {}, 0},
      {"idle_closed_short", 0, 2, {3}, Join({kTick, Frame("MURLA_A_3"), kTick}), 100, 0, 3, {15}, 0},
      {"idle_closed_long_cue2", 0, 2, {4, 0}, Join({kTick, Frame("MURLA_A_3"), kTick, Sound(2)}), 5000, 0, 3, {15, 4}, 0},
      {"idle_closed_long_cue5", 0, 2, {4, 1}, Join({kTick, Frame("MURLA_A_3"), kTick, Sound(5)}), 5000, 0, 3, {15, 4}, 0},
      {"idle_closed_long_quiet", 0, 2, {4, 3}, Join({kTick, Frame("MURLA_A_3"), kTick}), 5000, 0, 3, {15, 4}, 0},
      {"idle_rest_stays_idle", 0, 3, {1234, 28}, Join({kTick, Frame("MURLA_A_1"), kTick}), 4734, 0, 1, {3000, 80}, 1},
      {"idle_rest_longest", 0, 3, {2999, 79}, Join({kTick, Frame("MURLA_A_1"), kTick}), 6499, 0, 1, {3000, 80}, 1},
      {"lick_turn", 1, 1, {}, Join({kTick, Frame("MURLA_B_1"), kTick}), 120, 1, 2, {}, 0},
      {"lick_cue2", 1, 2, {0, 1999}, Join({kTick, {"load MURLA_B_2"}, Sound(2), {"picture"}, kTick}), 4499, 1, 3, {4, 2000}, 0},
      {"lick_quiet", 1, 2, {2, 0}, Join({kTick, Frame("MURLA_B_2"), kTick}), 2500, 1, 3, {4, 2000}, 0},
      {"lick_back", 1, 3, {}, Join({kTick, Frame("MURLA_B_1"), kTick}), 150, 0, 1, {}, 0},
      {"lean", 2, 1, {}, Join({kTick, Frame("MURLA_B_3"), kTick}), 90, 2, 2, {}, 0},
      {"lean_cue5", 2, 2, {1, 7}, Join({kTick, Frame("MURLA_B_4"), Sound(5), kTick}), 2507, 2, 3, {4, 2000}, 0},
      {"lean_back", 2, 3, {}, Join({kTick, Frame("MURLA_B_3"), kTick}), 60, 0, 1, {}, 0},
      {"mouth_little", 3, 1, {}, Join({kTick, Frame("MURLA_B_6"), kTick}), 60, 3, 2, {}, 0},
      {"mouth_wide_cue7_then_4", 3, 2, {0, 10, 0}, Join({kTick, Sound(7), Frame("MURLA_B_5"), kTick}), 2510, 4, 1, {2, 2000, 6}, 1},
      {"mouth_wide_then_5", 3, 2, {1, 0, 1}, Join({kTick, Frame("MURLA_B_5"), kTick}), 2500, 5, 1, {2, 2000, 6}, 1},
      {"mouth_wide_then_back", 3, 2, {1, 0, 2}, Join({kTick, Frame("MURLA_B_5"), kTick}), 2500, 3, 3, {2, 2000, 6}, 1},
      {"mouth_wide_then_back_5", 3, 2, {1, 0, 5}, Join({kTick, Frame("MURLA_B_5"), kTick}), 2500, 3, 3, {2, 2000, 6}, 1},
      {"mouth_closes", 3, 3, {}, Join({kTick, Frame("MURLA_B_6"), kTick}), 60, 0, 1, {}, 0},
      {"narrow_cue7", 4, 1, {2}, Join({kTick, Sound(7), Frame("MURLA_B_7"), kTick}), 100, 4, 2, {3}, 0},
      {"narrow_quiet", 4, 1, {1}, Join({kTick, Frame("MURLA_B_7"), kTick}), 100, 4, 2, {3}, 0},
      {"blank_look", 4, 2, {5}, Join({kTick, Sound(3), Frame("MURLA_B_8"), kTick}), 2505, 4, 3, {2000}, 0},
      {"blank_back", 4, 3, {}, Join({kTick, Frame("MURLA_B_7"), kTick}), 60, 3, 3, {}, 0},
      {"startle_cue1", 5, 1, {0}, Join({kTick, Frame("MURLA_B_9"), Sound(1), kTick}), 100, 5, 2, {5}, 0},
      {"startle_cue6", 5, 1, {1}, Join({kTick, Frame("MURLA_B_9"), Sound(6), kTick}), 100, 5, 2, {5}, 0},
      {"startle_quiet", 5, 1, {4}, Join({kTick, Frame("MURLA_B_9"), kTick}), 100, 5, 2, {5}, 0},
      {"startled", 5, 2, {}, Join({kTick, Sound(4), Frame("MURLA_B_10"), kTick}), 100, 5, 3, {}, 0},
      {"flash_on", 5, 3, {}, Join({kTick, Frame("MURLA_B_11"), kTick}), 100, 5, 4, {}, 0},
      {"flash_off", 5, 4, {}, Join({kTick, Frame("MURLA_B_10"), kTick}), 100, 5, 5, {}, 0},
      {"flash_on_again", 5, 5, {}, Join({kTick, Frame("MURLA_B_11"), kTick}), 100, 5, 6, {}, 0},
      {"startled_held", 5, 6, {42}, Join({kTick, Frame("MURLA_B_10"), kTick}), 2542, 5, 7, {2000}, 0},
      {"startle_back", 5, 7, {}, Join({kTick, Frame("MURLA_B_7"), kTick}), 60, 3, 3, {}, 0},
  };
}

using AnimationRowTest = ScriptStepTest<Row>;

TEST_P(AnimationRowTest, StepDoesTheRowInOrder) {
  StartAtTheCase();
  desk.logTicks = true;
  desk.msPerTickRead = 1;  // every reading of the clock is a later one
  const TickCount before = desk.now;

  EXPECT_TRUE(form.StepAnimation());

  ExpectWhatTheStepLeft();
  EXPECT_EQ(Seam(form).FFrameTick(), before + 1) << "the stamp is the second reading of the clock";
}

INSTANTIATE_TEST_SUITE_P(EveryRow, AnimationRowTest, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// At 0, 3 the draw out of 80 picks what follows the rest frame.
TEST_F(MascotTest, RestFrameChoosesTheNextAnimation) {
  const struct {
    std::int32_t draw, animation;
  } cases[] = {{0, 1}, {8, 1}, {9, 2}, {18, 2}, {19, 3}, {27, 3}, {28, 0}, {79, 0}};
  Start();
  for (const auto& c : cases) {
    SetState(0, 3);
    desk.draws = {0, c.draw};
    ASSERT_TRUE(form.StepAnimation());
    EXPECT_EQ(Seam(form).FAnimation(), c.animation) << "draw " << c.draw;
    EXPECT_EQ(Seam(form).FPhase(), 1);
  }
}

TEST_F(MascotTest, StatesOutsideTheTableDoNothing) {
  const struct {
    std::int32_t animation, phase;
  } cases[] = {{6, 1}, {-1, 1}, {0, 0}, {0, 4}, {4, 0}, {4, 4}, {5, 0}, {5, 8}};
  Start();
  for (const auto& c : cases) {
    SetState(c.animation, c.phase);
    const TickCount tick = Seam(form).FFrameTick();
    EXPECT_FALSE(form.StepAnimation()) << c.animation << "," << c.phase;
    EXPECT_EQ(Seam(form).FAnimation(), c.animation);
    EXPECT_EQ(Seam(form).FPhase(), c.phase);
    EXPECT_EQ(Seam(form).FFrameTick(), tick);
    EXPECT_EQ(Seam(form).FFrameDelay(), 0u);
  }
  EXPECT_TRUE(desk.log.empty());
}

// A frame is held for strictly more than its hold time, across the wrap of
// the tick counter too.
TEST_F(MascotTest, HoldTestIsStrictAndSurvivesTheWrap) {
  const struct {
    TickCount stamp, now;
    std::uint32_t hold;
    bool steps;
  } cases[] = {
      {5000, 5060, 60, false},          {5000, 5061, 60, true},
      {0xFFFFFFFAu, 50, 50, true},      {0xFFFFFFFAu, 50, 60, false},
      {0xFFFFFFFAu, 0xFFFFFFFFu, 4, true}, {100, 100, 0, false},
  };
  Start();
  for (const auto& c : cases) {
    Seam(form).FAnimation() = 0;
    Seam(form).FPhase() = 1;
    Seam(form).FFrameTick() = c.stamp;
    Seam(form).FFrameDelay() = c.hold;
    desk.now = c.now;
    EXPECT_EQ(form.StepAnimation(), c.steps) << c.stamp << " -> " << c.now << " hold " << c.hold;
  }
}

TEST_F(MascotTest, FirstStepComesOnceTheClockHasMovedOnFromTheStamp) {
  Start(7000);
  EXPECT_EQ(Seam(form).FFrameDelay(), 0u);
  desk.now = 7000;
  EXPECT_FALSE(form.StepAnimation());
  desk.now = 7001;
  EXPECT_TRUE(form.StepAnimation());
  EXPECT_EQ(desk.framesLoaded, std::vector<std::string>{"MURLA_A_2"});
  EXPECT_EQ(Seam(form).FFrameDelay(), 60u);
}

// Runs the script step by step, each step at the first moment it is due,
// and returns "frame/hold" for each step.
std::vector<std::string> RunSteps(sim::SimDesktop& desk, TForm1& form, int steps) {
  std::vector<std::string> seen;
  for (int i = 0; i < steps; ++i) {
    desk.now = Seam(form).FFrameTick() + Seam(form).FFrameDelay();
    if (form.StepAnimation()) seen.push_back("early step");
    desk.now += 1;
    desk.framesLoaded.clear();
    EXPECT_TRUE(form.StepAnimation());
    seen.push_back(desk.framesLoaded.back() + "/" + std::to_string(Seam(form).FFrameDelay()));
  }
  return seen;
}

class ScriptRunTest : public MascotTest {
 protected:
  std::vector<std::string> Run(int steps) { return RunSteps(desk, form, steps); }
};

// Scene 3 goes on into scene 4, which comes back through the last frames of
// scene 3 and the blink.
TEST_F(ScriptRunTest, Scene4ReturnsThroughScene3AndTheBlink) {
  Start();
  SetState(3, 1);
  desk.draws = {1, 0, 0,  // 3,2: no cue, hold 2500, go on to scene 4
                0,        // 4,1: no cue
                0,        // 4,2: hold 2500
                3, 0, 28};  // 0,2 short; 0,3 hold 3500 and idle
  EXPECT_EQ(Run(9), (std::vector<std::string>{"MURLA_B_6/60", "MURLA_B_5/2500", "MURLA_B_7/100", "MURLA_B_8/2500",
                                              "MURLA_B_7/60", "MURLA_B_6/60", "MURLA_A_2/60", "MURLA_A_3/100",
                                              "MURLA_A_1/3500"}));
  EXPECT_EQ(Seam(form).FAnimation(), 0);
  EXPECT_EQ(Seam(form).FPhase(), 1);
}

TEST_F(ScriptRunTest, Scene5FlickersTheFlashAndReturnsThroughScene3) {
  Start();
  SetState(3, 2);
  desk.draws = {1, 0, 1,  // 3,2: on to scene 5
                4,        // 5,1: no cue
                9};       // 5,6: hold 2509
  EXPECT_EQ(Run(10), (std::vector<std::string>{"MURLA_B_5/2500", "MURLA_B_9/100", "MURLA_B_10/100",
                                               "MURLA_B_11/100", "MURLA_B_10/100", "MURLA_B_11/100",
                                               "MURLA_B_10/2509", "MURLA_B_7/60", "MURLA_B_6/60", "MURLA_A_2/60"}));
}

// The sound switch changes nothing but the sounds: the same draws give the
// same frames and holds, and no clip is even looked up.
TEST_F(ScriptRunTest, SoundsOffGiveTheSameFramesAndHolds) {
  const std::deque<std::int32_t> draws = {4, 0, 5, 8, 0, 0, 3, 7, 17, 4, 1, 11, 1, 0, 0, 2, 0, 3, 1, 2, 0, 1, 0, 6,
                                          9, 0, 1, 1, 12, 4, 1, 0, 0, 2, 5, 40, 3, 1, 22, 4, 3, 44, 0, 2, 5};
  std::vector<std::string> runs[2];
  for (int on = 0; on < 2; ++on) {
    sim::SimDesktop d;
    TForm1 f{d, d};
    d.now = 500;
    f.FormCreate();
    Seam(f).FSoundsEnabled() = on == 1;
    d.draws = draws;
    runs[on] = RunSteps(d, f, 40);
    if (on) {
      EXPECT_FALSE(d.soundsPlayed.empty());
    } else {
      EXPECT_TRUE(d.soundLookups.empty());
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// A missing clip ends the step where the cue is asked for; what the step did
// before stays done, and the next tick takes the step again.
TEST_F(MascotTest, MissingClipEndsTheStepAndIsRetried) {
  Start();
  Seam(form).FSoundsEnabled() = true;
  desk.sounds.erase("MURLE_SOUND_3");
  SetState(4, 2);
  const TickCount stamp = Seam(form).FFrameTick();
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      form.StepAnimation();
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Ресурс \"MURLE_SOUND_3\" не найден!");
    }
    EXPECT_EQ(Seam(form).FPhase(), 2);
    EXPECT_EQ(Seam(form).FFrameTick(), stamp);
  }
  EXPECT_TRUE(desk.framesLoaded.empty());
}

TEST_F(MascotTest, MissingClipAfterTheFrameMovesOnAtTheNextTick) {
  Start();
  Seam(form).FSoundsEnabled() = true;
  desk.sounds.erase("MURLE_SOUND_5");
  SetState(2, 2);
  desk.draws = {1};
  EXPECT_THROW(form.StepAnimation(), Exception);
  // The frame went up and the phase moved on; the stamp did not, so the next
  // step is due at once.
  EXPECT_EQ(desk.framesLoaded, std::vector<std::string>{"MURLA_B_4"});
  EXPECT_EQ(Seam(form).FPhase(), 3);
  EXPECT_TRUE(form.StepAnimation());
  EXPECT_EQ(desk.framesLoaded.back(), "MURLA_B_3");
}

TEST_F(MascotTest, CueWithSoundsOffLooksNothingUpEvenWhenMissing) {
  Start();
  Seam(form).FSoundsEnabled() = false;
  desk.sounds.clear();
  EXPECT_NO_THROW(form.PlaySoundCue(3));
  EXPECT_NO_THROW(form.PlaySoundCue(99));
  EXPECT_TRUE(desk.soundLookups.empty());
  Seam(form).FSoundsEnabled() = true;
  try {
    form.PlaySoundCue(12);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ресурс \"MURLE_SOUND_12\" не найден!");
  }
}

}  // namespace
}  // namespace murla::test
