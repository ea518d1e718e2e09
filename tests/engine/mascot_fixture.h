// A mascot on a simulated desktop, created and shown as the program does it.
#pragma once

#include <gtest/gtest.h>

#include "engine/form1.h"
#include "sim/form_seam.h"
#include "sim/sim_desktop.h"

namespace murla::test {

// A perch window, and where the mascot sits on it at scale 1.
inline constexpr TRect kPerch{400, 500, 1200, 900};
inline constexpr TPoint kOnPerch{430, 374};

// A mascot made on `d`, started and ticked twice, as the program runs: the
// first tick finds the perch, the second puts the window on it. Where the
// window then stands.
inline TPoint PlacedOnPerch(sim::SimDesktop& d) {
  TForm1 f{d, d};
  f.FormCreate();
  f.HandleCreated();
  f.Timer1Timer();
  f.Timer1Timer();
  return {f.Left(), f.Top()};
}

class MascotTest : public ::testing::Test {
 protected:
  sim::SimDesktop desk;
  TForm1 form{desk, desk};

  // FormCreate at `when`, then the window's handle; the logs start empty.
  void Start(TickCount when = 1000) {
    desk.now = when;
    form.FormCreate();
    form.HandleCreated();
    ClearLogs();
  }

  // Start, then the two ticks that put the mascot on its perch, a window
  // added at kPerch beforehand; the logs start empty.
  void StartOnPerch() {
    Start();
    TickAt(2000);
    TickAt(2001);
    ASSERT_EQ((TPoint{form.Left(), form.Top()}), kOnPerch);
    ClearLogs();
  }

  void ClearLogs() {
    desk.log.clear();
    desk.framesLoaded.clear();
    desk.soundLookups.clear();
    desk.soundsPlayed.clear();
    desk.drawRanges.clear();
    desk.moves.clear();
    desk.opacityCalls.clear();
  }

  void TickAt(TickCount when) {
    desk.now = when;
    form.Timer1Timer();
  }

  // Puts the script at (animation, phase) with the frame on show held out.
  void SetState(std::int32_t animation, std::int32_t phase) {
    Seam(form).FAnimation() = animation;
    Seam(form).FPhase() = phase;
    Seam(form).FFrameTick() = desk.now - 10000;
    Seam(form).FFrameDelay() = 0;
  }

  // The moment at which the frame on show has just been held long enough.
  TickCount StepDue() { return Seam(form).FFrameTick() + Seam(form).FFrameDelay() + 1; }
};

}  // namespace murla::test
