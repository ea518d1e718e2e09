// The rules the About window's layout keeps: every part inside the client
// area, the portrait inside its frame, no label over the frame or the button,
// and room in each label for the lines its text takes.
#include <gtest/gtest.h>

#include "engine/about_layout.h"

namespace murla {
namespace {

bool Inside(const AboutBox& inner, const AboutBox& outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right() <= outer.Right() &&
         inner.Bottom() <= outer.Bottom() && inner.Width > 0 && inner.Height > 0;
}

bool Overlap(const AboutBox& a, const AboutBox& b) {
  return a.Left < b.Right() && b.Left < a.Right() && a.Top < b.Bottom() && b.Top < a.Bottom();
}

TEST(AboutLayout, PartsLieInsideTheClientArea) {
  const AboutLayout& layout = TheAboutLayout();
  const AboutBox client{0, 0, layout.ClientWidth, layout.ClientHeight};
  EXPECT_TRUE(Inside(layout.Image1, client));
  EXPECT_TRUE(Inside(layout.Bevel1, client));
  EXPECT_TRUE(Inside(layout.Button, client));
  EXPECT_TRUE(Inside(layout.Image1, layout.Bevel1)) << "the portrait inside its frame";
  ASSERT_EQ(layout.Labels.size(), 4u);
  for (std::size_t i = 0; i < layout.Labels.size(); ++i) {
    const AboutLabel& label = layout.Labels[i];
    SCOPED_TRACE(label.Text);
    EXPECT_TRUE(Inside(label.Rect, client));
    EXPECT_FALSE(Overlap(label.Rect, layout.Bevel1)) << "Label" << i + 1 << " over the portrait's frame";
    EXPECT_FALSE(Overlap(label.Rect, layout.Button)) << "Label" << i + 1 << " over the button";
    EXPECT_GE(label.Lines, 1);
    EXPECT_LE(label.Lines * layout.LineHeight, label.Rect.Height) << "Label" << i + 1 << " cuts off its last line";
  }
}

}  // namespace
}  // namespace murla
