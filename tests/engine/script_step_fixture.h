// One step of the animation script from a state set by hand, with the random
// draws answered in order, and what the step leaves behind.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "mascot_fixture.h"

namespace murla::test {

using Log = std::vector<std::string>;

inline Log Sound(int n) { return {"sound MURLE_SOUND_" + std::to_string(n)}; }

inline Log Join(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// `Case` has the state the step starts from (animation, phase), the draws'
// answers (draws), and what the step leaves: log, hold, animationAfter,
// phaseAfter, ranges (the N of each draw made) and reseeds.
template <class Case>
class ScriptStepTest : public MascotTest, public ::testing::WithParamInterface<Case> {
 protected:
  // Started, sounds on, at the case's state with its draws; the logs empty.
  void StartAtTheCase() {
    const Case& c = this->GetParam();
    Start();
    Seam(form).FSoundsEnabled() = true;
    SetState(c.animation, c.phase);
    desk.draws.assign(c.draws.begin(), c.draws.end());
  }

  void ExpectWhatTheStepLeft() {
    const Case& c = this->GetParam();
    EXPECT_EQ(desk.log, c.log);
    EXPECT_EQ(Seam(form).FFrameDelay(), c.hold);
    EXPECT_EQ(Seam(form).FAnimation(), c.animationAfter);
    EXPECT_EQ(Seam(form).FPhase(), c.phaseAfter);
    EXPECT_EQ(desk.drawRanges, c.ranges);
    EXPECT_EQ(desk.reseeds, c.reseeds);
  }
};

}  // namespace murla::test
