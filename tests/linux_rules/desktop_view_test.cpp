// The engine's view of a Wayland desktop's window list.
#include <gtest/gtest.h>

#include "wayland/desktop_view.h"

namespace murla::wayland {
namespace {

ListedWindow Window(std::uint64_t id, TRect frame) {
  ListedWindow w;
  w.id = id;
  w.frame = frame;
  w.traits.titleBar = true;
  return w;
}

TEST(DesktopView, TheStackingOrderFromTheFigureDownLeavesOutOwnSurfaces) {
  WindowList list;
  ListedWindow own = Window(7, TRect{0, 0, 250, 250});
  own.own = true;
  own.traits = {};
  ListedWindow about = Window(8, TRect{400, 400, 613, 564});
  about.own = true;
  list.windows = {own, Window(3, TRect{10, 20, 410, 320}), about, Window(5, TRect{0, 0, 100, 100})};
  const DesktopView view(list, 1);
  EXPECT_EQ(view.Next(kFigureHandle), 3u);
  EXPECT_EQ(view.Next(3), 8u);
  EXPECT_EQ(view.Next(8), 5u);
  EXPECT_EQ(view.Next(5), kNoWindow);
  EXPECT_EQ(view.Next(99), kNoWindow);
  EXPECT_EQ(view.Next(kNoWindow), kNoWindow);
  EXPECT_TRUE(view.IsDesktopOrOwn(7));
  EXPECT_TRUE(view.IsDesktopOrOwn(kFigureHandle));
  EXPECT_FALSE(view.IsDesktopOrOwn(3));
}

TEST(DesktopView, RectanglesInScreenPixelsAtTheDesktopsScale) {
  WindowList list;
  list.windows = {Window(3, TRect{10, -20, 410, 320})};
  TRect rect;
  ASSERT_TRUE(DesktopView(list, 2).Rect(3, rect));
  EXPECT_EQ(rect, (TRect{20, -40, 820, 640}));
  EXPECT_FALSE(DesktopView(list, 2).Rect(4, rect));
}

TEST(DesktopView, HiddenWindowsPanelsAndTheActiveWindow) {
  WindowList list;
  ListedWindow minimised = Window(1, TRect{0, 0, 500, 500});
  minimised.minimised = true;
  ListedWindow elsewhere = Window(2, TRect{0, 0, 500, 500});
  elsewhere.elsewhere = true;
  ListedWindow panel = Window(3, TRect{0, 0, 1280, 30});
  panel.normal = false;
  ListedWindow active = Window(4, TRect{0, 0, 500, 500});
  active.active = true;
  list.windows = {minimised, elsewhere, panel, active};
  const DesktopView view(list, 1);
  EXPECT_FALSE(view.Shown(1));
  EXPECT_FALSE(view.Shown(2));
  EXPECT_TRUE(view.Shown(4));
  EXPECT_TRUE(view.Away(1));
  EXPECT_TRUE(view.Away(2));
  EXPECT_FALSE(view.Away(4));
  EXPECT_FALSE(view.Away(99)) << "gone is not away";
  EXPECT_FALSE(view.Away(kNoWindow));
  // A panel has no frame to sit on and is no full-screen program.
  EXPECT_FALSE(view.Traits(3).titleBar);
  EXPECT_TRUE(view.IsDesktopOrOwn(3));
  EXPECT_TRUE(view.Traits(4).titleBar);
  EXPECT_EQ(view.Active(), 4u);
}

}  // namespace
}  // namespace murla::wayland
