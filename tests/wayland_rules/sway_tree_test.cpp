// Sway's GET_TREE answers, recorded from headless Sway 1.7 with native GTK
// windows, read as the window list.
#include "wayland/sway_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "recorded.h"

namespace murla::wayland {
namespace {

struct Expected {
  std::uint64_t id;
  TRect frame;
  bool titleBar;
  bool fullScreen;
  bool elsewhere;
  bool active;
};

struct TreeCase {
  const char* file;
  std::int64_t ownPid;
  std::uint64_t own;  // the id of the window of ownPid, or 0
  std::vector<Expected> windows;
};

// data/sway_tree.json: workspace 1 shown with two tiled windows (5, 6) and a
// floating one (7) moved to 200,300; a window in the scratchpad (8) and one on
// workspace 2 (10). The fullscreen tree is the same with 6 made full screen.
// The tabbed tree: tabs 5 (hidden) and 6 (shown), and xterm (7) floating.
// The floating window's process (17721) is taken as the program's in one.
const TreeCase kTrees[] = {
    {"sway_tree.json", 17721, 7,
     {{7, {200, 300, 626, 1324}, true, false, false, true},
      {5, {0, 0, 640, 1024}, true, false, false, false},
      {6, {640, 0, 1280, 1024}, true, false, false, false},
      {8, {318, 114, 744, 1138}, false, false, true, false},
      {10, {0, 0, 1280, 1024}, true, false, true, false}}},
    {"sway_tree_fullscreen.json", 1, 0,
     {{6, {0, 0, 1280, 1024}, false, true, false, true},
      {7, {200, 300, 626, 1324}, true, false, false, false},
      {5, {0, 0, 640, 1024}, true, false, false, false},
      {8, {318, 114, 744, 1138}, false, false, true, false},
      {10, {0, 0, 1280, 1024}, true, false, true, false}}},
    {"sway_tree_tabbed.json", 1, 0,
     {{7, {700, 100, 948, 261}, true, false, false, true},
      {6, {0, 0, 1280, 1024}, true, false, false, false},
      {5, {0, 0, 1280, 1024}, true, false, true, false}}},
};

TEST(SwayTree, ListsRecordedTreesTopFirstWithTitleBarsInFrames) {
  for (const TreeCase& c : kTrees) {
    SCOPED_TRACE(c.file);
    WindowList list;
    std::string error;
    ASSERT_TRUE(ReadSwayTree(Recorded(c.file), c.ownPid, list, error)) << error;
    ASSERT_EQ(list.windows.size(), c.windows.size());
    for (std::size_t i = 0; i < c.windows.size(); ++i) {
      const ListedWindow& got = list.windows[i];
      const Expected& want = c.windows[i];
      SCOPED_TRACE(want.id);
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.frame, want.frame);
      EXPECT_EQ(got.traits.titleBar, want.titleBar);
      EXPECT_EQ(got.traits.fullScreen, std::optional<bool>(want.fullScreen));
      EXPECT_EQ(got.elsewhere, want.elsewhere);
      EXPECT_EQ(got.active, want.active);
      // Tiled and floating windows alike are windows to sit on.
      EXPECT_TRUE(got.normal);
      EXPECT_TRUE(got.traits.sizingBorder);
      EXPECT_FALSE(got.minimised);
      EXPECT_EQ(got.own, got.id == c.own);
    }
  }
}

TEST(SwayTree, RefusesWhatIsNotATreeAndKeepsTheList) {
  for (const char* text : {"", "{", "[]", R"({"type":"output","nodes":[]})"}) {
    SCOPED_TRACE(text);
    WindowList list;
    ListedWindow kept;
    kept.id = 42;
    list.windows.push_back(kept);
    std::string error;
    EXPECT_FALSE(ReadSwayTree(text, 1, list, error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(list.windows.size(), 1u);
    EXPECT_EQ(list.windows[0].id, 42u);
  }
}

}  // namespace
}  // namespace murla::wayland
