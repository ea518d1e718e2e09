// The tests' one door to TForm1's fields: they read them, and set them to
// put the mascot into a state (an animation step, a held frame) directly.
#pragma once

#include "engine/form1.h"

namespace murla {

class TForm1Seam {
 public:
  explicit TForm1Seam(TForm1& form) : form_(form) {}
  WindowHandle& FPerchWnd() { return form_.FPerchWnd; }
  TRect& FPerchRect() { return form_.FPerchRect; }
  std::int32_t& FPerchX() { return form_.FPerchX; }
  std::unique_ptr<TPNGObject>& FFrameImage() { return form_.FFrameImage; }
  TickCount& FFrameTick() { return form_.FFrameTick; }
  std::uint32_t& FFrameDelay() { return form_.FFrameDelay; }
  std::int32_t& FPhase() { return form_.FPhase; }
  std::int32_t& FAnimation() { return form_.FAnimation; }
  TickCount& FFadeTick() { return form_.FFadeTick; }
  bool& FSoundsEnabled() { return form_.FSoundsEnabled; }
  std::unique_ptr<TIniFile>& FSettings() { return form_.FSettings; }

 private:
  TForm1& form_;
};

inline TForm1Seam Seam(TForm1& form) { return TForm1Seam(form); }

}  // namespace murla
