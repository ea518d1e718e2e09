// A mascot on a simulated desktop, created and shown as the program does it.
#pragma once

#include <gtest/gtest.h>

#include "engine/form1.h"
#include "sim/sim_desktop.h"

namespace murla::test {

class MascotTest : public ::testing::Test {
 protected:
  sim::SimDesktop desk;
  TForm1 form{desk};

  // FormCreate at `when`, then the window's handle; the logs start empty.
  void Start(TickCount when = 1000) {
    desk.now = when;
    form.FormCreate();
    form.HandleCreated();
    ClearLogs();
  }

  void ClearLogs() {
    desk.log.clear();
    desk.framesLoaded.clear();
    desk.soundLookups.clear();
    desk.soundsPlayed.clear();
    desk.drawRanges.clear();
    desk.moves.clear();
    desk.layeredCalls.clear();
  }

  void TickAt(TickCount when) {
    desk.now = when;
    form.Timer1Timer();
  }

  // Puts the script at (animation, phase) with the frame on show held out.
  void SetState(std::int32_t animation, std::int32_t phase) {
    form.FAnimation = animation;
    form.FPhase = phase;
    form.FFrameTick = desk.now - 10000;
    form.FFrameDelay = 0;
  }

  // The moment at which the frame on show has just been held long enough.
  TickCount StepDue() const { return form.FFrameTick + form.FFrameDelay + 1; }
};

}  // namespace murla::test
