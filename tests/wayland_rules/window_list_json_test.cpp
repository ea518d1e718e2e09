// The JSON window list that the KWin script (and later a GNOME Shell
// extension) sends; data/kwin_update.json was recorded from KWin 5.27.
#include "wayland/window_list_json.h"

#include <gtest/gtest.h>

#include "recorded.h"

namespace murla::wayland {
namespace {

// A pid that matches no window in the built lists, so own is false there.
constexpr std::int64_t kNobody = 1;

TEST(WindowListJson, ReadsTheRecordedListInItsOrder) {
  // Top first: a minimised window, the active dialog, a window moved to
  // 100,120 and sized 500x400; the dialog's pid is taken as the program's.
  WindowIds ids;
  WindowList list;
  std::string error;
  // 32270 is taken as the program's pid. ids maps window strings to numbers and is kept across
  // calls.
  ASSERT_TRUE(ReadWindowList(Recorded("kwin_update.json"), 32270, ids, list, error)) << error;
  ASSERT_EQ(list.windows.size(), 3u);
  const ListedWindow& minimised = list.windows[0];
  const ListedWindow& dialog = list.windows[1];
  const ListedWindow& moved = list.windows[2];
  EXPECT_EQ(minimised.frame, (TRect{516, 414, 816, 651}));
  EXPECT_TRUE(minimised.minimised);
  EXPECT_FALSE(minimised.active);
  EXPECT_TRUE(dialog.active);
  EXPECT_TRUE(dialog.own);
  EXPECT_FALSE(minimised.own);
  EXPECT_EQ(moved.frame, (TRect{100, 120, 600, 520}));
  for (const ListedWindow& w : list.windows) {
    EXPECT_TRUE(w.normal);
    EXPECT_TRUE(w.traits.titleBar);
    EXPECT_TRUE(w.traits.sizingBorder);
    EXPECT_FALSE(w.traits.maximised);
    EXPECT_EQ(w.traits.fullScreen, std::optional<bool>(false));
    EXPECT_FALSE(w.elsewhere);
  }
  EXPECT_NE(minimised.id, 0u);
  EXPECT_NE(minimised.id, dialog.id);
  EXPECT_NE(dialog.id, moved.id);
  EXPECT_NE(minimised.id, moved.id);
}

// extra goes in before the closing brace, so it must begin with a comma. The fractional edges test
// the rounding.
std::string Window(const char* id, const char* extra = "") {
  return std::string(R"({"id":")") + id + R"(","frame":{"x":10.4,"y":20.6,"width":100.4,"height":50})" + extra +
         "}";
}

// The envelope ReadWindowList accepts: version 1 and a windows array.
std::string List(const std::string& windows) { return R"({"version":1,"windows":[)" + windows + "]}"; }

// The far edges are rounded after adding. The right edge is 10.4+100.4=110.8, so 111; the bottom
// is 20.6+50=70.6, so 71. Rounding first would give 110. Flags left out read as no title bar and
// not active.
TEST(WindowListJson, FlagsDefaultAndEdgesRound) {
  WindowIds ids;
  WindowList list;
  std::string error;
  ASSERT_TRUE(ReadWindowList(List(Window("a", R"(,"fullScreen":true,"elsewhere":true)")), kNobody, ids, list,
                             error))
      << error;
  ASSERT_EQ(list.windows.size(), 1u);
  const ListedWindow& w = list.windows[0];
  EXPECT_EQ(w.frame, (TRect{10, 21, 111, 71}));
  EXPECT_TRUE(w.normal);
  EXPECT_FALSE(w.traits.titleBar);
  EXPECT_EQ(w.traits.fullScreen, std::optional<bool>(true));
  EXPECT_TRUE(w.elsewhere);
  EXPECT_FALSE(w.active);
  EXPECT_FALSE(w.own);
}

// ids remembers each string's number. When "b" and "a" change order, each keeps its number.
TEST(WindowListJson, AWindowKeepsItsNumberWhileItLives) {
  WindowIds ids;
  WindowList first, second, third;
  std::string error;
  ASSERT_TRUE(ReadWindowList(List(Window("a") + "," + Window("b")), kNobody, ids, first, error));
  ASSERT_TRUE(ReadWindowList(List(Window("b") + "," + Window("a")), kNobody, ids, second, error));
  EXPECT_EQ(second.windows[0].id, first.windows[1].id);
  EXPECT_EQ(second.windows[1].id, first.windows[0].id);
  // "a" closes; a window that comes later under the same string is new.
  ASSERT_TRUE(ReadWindowList(List(Window("b")), kNobody, ids, third, error));
  ASSERT_TRUE(ReadWindowList(List(Window("a")), kNobody, ids, third, error));
  EXPECT_NE(third.windows[0].id, first.windows[0].id);
  EXPECT_NE(third.windows[0].id, first.windows[1].id);
}

TEST(WindowListJson, RefusesWhatIsNotAListAndKeepsTheLastOne) {
  // Refused texts include a wrong shape, a wrong or missing version, a missing windows array, a
  // window that is not an object, a missing or empty id, a missing frame or frame field, a string
  // coordinate, a negative width, a coordinate too large, a non-boolean flag and an id given
  // twice.
  const std::string refused[] = {
      "not json",
      "[]",
      R"({"windows":[]})",
      R"({"version":2,"windows":[]})",
      R"({"version":1})",
      List("7"),
      List(R"({"frame":{"x":0,"y":0,"width":1,"height":1}})"),
      List(R"({"id":"","frame":{"x":0,"y":0,"width":1,"height":1}})"),
      List(R"({"id":"a"})"),
      List(R"({"id":"a","frame":{"x":0,"y":0,"width":1}})"),
      List(R"({"id":"a","frame":{"x":"0","y":0,"width":1,"height":1}})"),
      List(R"({"id":"a","frame":{"x":0,"y":0,"width":-1,"height":1}})"),
      List(R"({"id":"a","frame":{"x":1e300,"y":0,"width":1,"height":1}})"),
      List(Window("a", R"(,"active":1)")),
      List(Window("a") + "," + Window("a")),
  };
  // Each text gets fresh ids. On refusal the error is set and the list is left as it was, so the
  // marker window 42 survives.
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    WindowIds ids;
    WindowList list;
    ListedWindow kept;
    kept.id = 42;
    list.windows.push_back(kept);
    std::string error;
    EXPECT_FALSE(ReadWindowList(text, kNobody, ids, list, error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(list.windows.size(), 1u);
    EXPECT_EQ(list.windows[0].id, 42u);
  }
}

}  // namespace
}  // namespace murla::wayland
