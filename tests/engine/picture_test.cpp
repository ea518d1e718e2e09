// The window picture: the key-colour fill and the composition of a frame
// over it.
#include "engine/picture.h"

#include "mascot_fixture.h"

namespace murla::test {
namespace {

TEST(ComposeChannel, IsTheShiftBy8Rule) {
  const struct {
    std::uint8_t s, a, d, out;
  } cases[] = {
      {255, 128, 0, 128}, {0, 128, 255, 127}, {255, 100, 255, 255}, {0, 100, 0, 0},
      {77, 0, 200, 200},  {77, 255, 200, 77}, {200, 1, 255, 254},   {10, 254, 255, 11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeChannel(c.s, c.a, c.d), c.out) << int(c.s) << " " << int(c.a) << " " << int(c.d);
  }
}

TEST_F(MascotTest, DrawFrameFillsExactly250By250ThenComposesTheFrame) {
  Start();
  form.DrawFrame(0, 0);
  const TBitmap& p = form.Picture();
  ASSERT_EQ(p.Width(), 250);
  ASSERT_EQ(p.Height(), 300);
  // Outside the 61 by 200 frame area every pixel of rows and columns 0..249
  // is exactly the key colour; inside, the test figure and its edge pixel.
  for (int y = 0; y < 250; ++y) {
    for (int x = 0; x < 250; ++x) {
      const bool figure = x >= 10 && x < 50 && y >= 20 && y < 190;
      const TColor expected = figure ? RGB(Seam(form).FFrameImage()->Image().PixelAt(x, y)[0], 100, 50)
                              : (x == 9 && y == 20) ? RGB(127, 0, 127)
                                                    : clFuchsia;
      ASSERT_EQ(p.Pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST(TBitmapDraw, FillLeavesRowsBelow250AloneAndRedrawingGivesTheSamePicture) {
  sim::SimDesktop desk;
  TForm1 form{desk, desk};
  form.FormCreate();
  // A frame drawn lower reaches into the rows that the fill never touches.
  form.DrawFrame(100, 150);
  const TBitmap first = form.Picture();
  EXPECT_EQ(first.Pixel(120, 250), RGB(Seam(form).FFrameImage()->Image().PixelAt(20, 100)[0], 100, 50));
  form.DrawFrame(0, 0);
  EXPECT_EQ(form.Picture().Pixel(120, 250), first.Pixel(120, 250)) << "row 250 is never filled";
  EXPECT_EQ(form.Picture().Pixel(120, 249), clFuchsia);
  EXPECT_EQ(form.Picture().Pixel(249, 0), clFuchsia);
  const TBitmap again = form.Picture();
  form.DrawFrame(0, 0);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 250; ++x) ASSERT_EQ(form.Picture().Pixel(x, y), again.Pixel(x, y));
}

}  // namespace
}  // namespace murla::test
