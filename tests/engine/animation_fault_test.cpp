// A missing clip or frame ends a step where it is asked for: what the step
// did before stays done (a frame loaded or shown, the phase moved on, the
// stamp, the hold, the draws), nothing after it is done. Every step with its
// frame missing, and every step that can ask for a cue with that cue's clip
// missing.
#include <ostream>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "script_step_fixture.h"

namespace murla::test {
namespace {

struct Fault {
  const char* name;
  std::int32_t animation, phase;
  std::vector<std::int32_t> draws;  // answers of the random draws, in order
  std::string missing;              // the frame or clip that is missing
  Log log;                          // what the step did, the failed lookup last
  std::int32_t animationAfter, phaseAfter;
  bool stamped;
  std::uint32_t hold;
  std::vector<std::int32_t> ranges;  // the N of each draw made
  int reseeds;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

Log Load(const char* frame) { return {std::string("load ") + frame}; }
const Log kPicture = {"picture"};

std::vector<Fault> Faults() {
  return {
      // Frames missing.
      {"idle_half_closed", 0, 1, {}, "MURLA_A_2", Load("MURLA_A_2"), 0, 2, false, 0, {}, 0},
      {"idle_closed", 0, 2, {4, 0}, "MURLA_A_3", Load("MURLA_A_3"), 0, 3, false, 0, {}, 0},
      {"idle_rest", 0, 3, {0, 0}, "MURLA_A_1", Load("MURLA_A_1"), 0, 1, false, 0, {}, 0},
      {"lick_turn", 1, 1, {}, "MURLA_B_1", Load("MURLA_B_1"), 1, 2, false, 0, {}, 0},
      {"lick", 1, 2, {0}, "MURLA_B_2", Load("MURLA_B_2"), 1, 2, false, 0, {}, 0},
      {"lick_back", 1, 3, {}, "MURLA_B_1", Load("MURLA_B_1"), 0, 1, false, 0, {}, 0},
      {"lean", 2, 1, {}, "MURLA_B_3", Load("MURLA_B_3"), 2, 2, false, 0, {}, 0},
      {"lean_held", 2, 2, {0}, "MURLA_B_4", Load("MURLA_B_4"), 2, 2, false, 0, {}, 0},
      {"lean_back", 2, 3, {}, "MURLA_B_3", Load("MURLA_B_3"), 0, 1, false, 0, {}, 0},
      {"mouth_little", 3, 1, {}, "MURLA_B_6", Load("MURLA_B_6"), 3, 2, false, 0, {}, 0},
      {"mouth_wide", 3, 2, {0, 0, 0}, "MURLA_B_5", Join({Sound(7), Load("MURLA_B_5")}), 3, 2, false, 0, {2}, 1},
      {"mouth_closes", 3, 3, {}, "MURLA_B_6", Load("MURLA_B_6"), 0, 1, false, 0, {}, 0},
      {"narrow", 4, 1, {2}, "MURLA_B_7", Join({Sound(7), Load("MURLA_B_7")}), 4, 2, false, 0, {3}, 0},
      {"blank_look", 4, 2, {}, "MURLA_B_8", Join({Sound(3), Load("MURLA_B_8")}), 4, 2, false, 0, {}, 0},
      {"blank_back", 4, 3, {}, "MURLA_B_7", Load("MURLA_B_7"), 3, 3, false, 0, {}, 0},
      {"startle", 5, 1, {0}, "MURLA_B_9", Load("MURLA_B_9"), 5, 2, false, 0, {}, 0},
      {"startled", 5, 2, {}, "MURLA_B_10", Join({Sound(4), Load("MURLA_B_10")}), 5, 2, false, 0, {}, 0},
      {"flash_on", 5, 3, {}, "MURLA_B_11", Load("MURLA_B_11"), 5, 3, false, 0, {}, 0},
      {"flash_off", 5, 4, {}, "MURLA_B_10", Load("MURLA_B_10"), 5, 4, false, 0, {}, 0},
      {"flash_on_again", 5, 5, {}, "MURLA_B_11", Load("MURLA_B_11"), 5, 5, false, 0, {}, 0},
      {"startled_held", 5, 6, {0}, "MURLA_B_10", Load("MURLA_B_10"), 5, 6, false, 0, {}, 0},
      {"startle_back", 5, 7, {}, "MURLA_B_7", Load("MURLA_B_7"), 3, 3, false, 0, {}, 0},
      // Clips missing.
      {"idle_long_cue2", 0, 2, {4, 0}, "MURLE_SOUND_2", Join({Load("MURLA_A_3"), kPicture, Sound(2)}), 0, 3, true,
       5000, {15, 4}, 0},
      {"idle_long_cue5", 0, 2, {4, 1}, "MURLE_SOUND_5", Join({Load("MURLA_A_3"), kPicture, Sound(5)}), 0, 3, true,
       5000, {15, 4}, 0},
      {"lick_cue2", 1, 2, {0}, "MURLE_SOUND_2", Join({Load("MURLA_B_2"), Sound(2)}), 1, 2, false, 0, {4}, 0},
      {"lick_cue5", 1, 2, {1}, "MURLE_SOUND_5", Join({Load("MURLA_B_2"), Sound(5)}), 1, 2, false, 0, {4}, 0},
      {"lean_cue2", 2, 2, {0}, "MURLE_SOUND_2", Join({Load("MURLA_B_4"), kPicture, Sound(2)}), 2, 3, false, 0, {4}, 0},
      {"mouth_wide_cue7", 3, 2, {0}, "MURLE_SOUND_7", Sound(7), 3, 2, false, 0, {2}, 1},
      {"narrow_cue7", 4, 1, {2}, "MURLE_SOUND_7", Sound(7), 4, 1, false, 0, {3}, 0},
      {"blank_look_cue3", 4, 2, {}, "MURLE_SOUND_3", Sound(3), 4, 2, false, 0, {}, 0},
      {"startle_cue1", 5, 1, {0}, "MURLE_SOUND_1", Join({Load("MURLA_B_9"), kPicture, Sound(1)}), 5, 2, false, 0, {5}, 0},
      {"startle_cue6", 5, 1, {1}, "MURLE_SOUND_6", Join({Load("MURLA_B_9"), kPicture, Sound(6)}), 5, 2, false, 0, {5}, 0},
      {"startled_cue4", 5, 2, {}, "MURLE_SOUND_4", Sound(4), 5, 2, false, 0, {}, 0},
  };
}

using AnimationFaultTest = ScriptStepTest<Fault>;

TEST_P(AnimationFaultTest, StepEndsWhereTheResourceIsMissing) {
  const Fault& f = GetParam();
  StartAtTheCase();
  ASSERT_EQ(desk.frames.erase(f.missing) + desk.sounds.erase(f.missing), 1u) << f.missing;
  const TickCount stamp = Seam(form).FFrameTick();
  desk.now = 50000;

  EXPECT_THROW(form.StepAnimation(), Exception);

  ExpectWhatTheStepLeft();
  EXPECT_EQ(Seam(form).FFrameTick(), f.stamped ? desk.now : stamp);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, AnimationFaultTest, ::testing::ValuesIn(Faults()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace murla::test
