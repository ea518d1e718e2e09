// Rendering: the window picture is cleared to the key colour and the frame on
// show is composed over it through its alpha.
#include "engine/form1.h"

namespace murla {

void TForm1::DrawFrame(std::int32_t x, std::int32_t y) {
  // The clear-pen rectangle (0, 0)-(251, 251) fills exactly 250 by 250.
  picture_.FillRect(0, 0, kClientWidth, kClientHeight, clFuchsia);
  picture_.Draw(x, y, FFrameImage->Image());
  platform_.PictureChanged();
}

}  // namespace murla
