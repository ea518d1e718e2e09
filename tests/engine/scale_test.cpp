// The display scale: which scale a DPI and the settings file give, the
// window's size, place and hover test at every scale, the enlarged picture
// the backends show, and a change of DPI while running.
#include <vector>

#include "engine/ini_file.h"
#include "engine/scale.h"
#include "mascot_fixture.h"

namespace murla::test {
namespace {

TEST(ScaleRule, NearestIntegerToDpiOver96HalvesUp) {
  const struct {
    std::uint32_t dpi;
    std::int32_t scale;
  } cases[] = {
      {0, 1},   {72, 1},  {96, 1},  {120, 1}, {143, 1},          {144, 2},          {168, 2},
      {192, 2}, {239, 2}, {240, 3}, {288, 3}, {336, 4},          {384, 4},          {432, 5},
      {480, 5}, {960, 5}, {100000, 5},         {0xFFFFFFFFu, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(ScaleForDpi(c.dpi), c.scale) << c.dpi << " dpi";
}

TEST(ScaleRule, SettingFrom1To4OverridesTheDpi) {
  const struct {
    std::int32_t setting;
    std::uint32_t dpi;
    std::int32_t scale;
  } cases[] = {
      {1, 192, 1}, {2, 96, 2}, {3, 96, 3}, {4, 120, 4}, {0, 192, 2},
      {5, 96, 1},  {-1, 144, 2}, {-2147483647 - 1, 96, 1}, {2147483647, 240, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseScale(c.setting, c.dpi), c.scale) << c.setting << " at " << c.dpi;
}

// The Scale key as the settings file spells it, at a given DPI.
TEST_F(MascotTest, ScaleKeyIsReadAtStartUpAndNothingIsWritten) {
  const struct {
    const char* file;  // nullptr: no config.ini
    std::uint32_t dpi;
    std::int32_t scale;
  } cases[] = {
      {nullptr, 96, 1},
      {nullptr, 144, 2},
      {nullptr, 240, 3},
      {"[GENERAL]\r\nScale=2\r\n", 96, 2},
      {"[GENERAL]\r\nScale=4\r\n", 96, 4},
      {"[GENERAL]\r\nScale=1\r\n", 192, 1},
      {"[general]\r\nscale= 3 \r\n", 96, 3},
      {"[GENERAL]\r\nScale=0x2\r\n", 96, 2},
      {"[GENERAL]\r\nScale=0\r\n", 192, 2},
      {"[GENERAL]\r\nScale=5\r\n", 96, 1},
      {"[GENERAL]\r\nScale=-2\r\n", 192, 2},
      {"[GENERAL]\r\nScale=two\r\n", 144, 2},
      {"[GENERAL]\r\nScale=\r\n", 96, 1},
      {"[OTHER]\r\nScale=3\r\n", 96, 1},
  };
  for (const auto& c : cases) {
    sim::SimDesktop d;
    const std::string path = SettingsFilePath(d.exePath);
    if (c.file != nullptr) d.files[path] = c.file;
    const auto before = d.files;
    d.dpi = c.dpi;
    TForm1 f{d, d};
    f.FormCreate();
    f.HandleCreated();
    const std::string what = c.file ? c.file : "no file";
    EXPECT_EQ(f.Scale(), c.scale) << what << " at " << c.dpi;
    EXPECT_EQ(f.Width(), 250 * c.scale) << what;
    EXPECT_EQ(f.Height(), 250 * c.scale) << what;
    // The window is made at the size FormCreate chose: no resize after it.
    EXPECT_TRUE(d.scaleChanges.empty()) << what;
    EXPECT_EQ(d.files, before) << "nothing is written at start-up: " << what;
  }
}

// Placement, size and the hover test at every scale; the picture stays
// 250 by 300 picture pixels.
TEST(ScaleGeometry, PlacementSizeAndHoverAtScales1To4) {
  // The test frame's figure covers picture columns 10..49, rows 20..189.
  for (std::int32_t s = 1; s <= 4; ++s) {
    sim::SimDesktop d;
    d.files[SettingsFilePath(d.exePath)] = "[GENERAL]\r\nScale=" + std::to_string(s) + "\r\nAlphaBlending=1\r\n";
    d.AddWindow(kPerch);
    TForm1 f{d, d};
    f.FormCreate();
    f.HandleCreated();
    d.now = 2000;
    f.Timer1Timer();
    f.Timer1Timer();
    ASSERT_EQ(f.Scale(), s);
    EXPECT_EQ(f.Left(), 400 + 30 * s) << "scale " << s;
    EXPECT_EQ(f.Top(), 500 - 126 * s) << "scale " << s;
    EXPECT_EQ(d.moves.back(), (TPoint{400 + 30 * s, 500 - 126 * s})) << "scale " << s;
    EXPECT_EQ(f.Width(), 250 * s);
    EXPECT_EQ(f.Picture().Width(), 250);
    EXPECT_EQ(f.Picture().Height(), 300);

    const struct {
      const char* what;
      std::int64_t x, y;  // screen pixels from the window's top-left corner
      bool over;
    } cases[] = {
        {"first screen pixel of the figure's first picture pixel", 10 * s, 20 * s, true},
        {"last screen pixel of the figure's last column", 50 * s - 1, 150 * s + s - 1, true},
        {"the block right of the figure", 50 * s, 150 * s, false},
        {"the block left of the figure", 10 * s - 1, 100 * s, false},
        {"last screen pixel of the figure's last row", 30 * s, 190 * s - 1, true},
        {"the row below the figure", 30 * s, 190 * s, false},
        {"bottom-right corner, key colour", 250 * s - 1, 250 * s - 1, false},
        {"just right of the window", 250 * s, 100 * s, false},
        {"just below the window", 30 * s, 250 * s, false},
        {"left of the window", -1, 100 * s, false},
    };
    for (const auto& c : cases) {
      d.cursor = TPoint{static_cast<std::int32_t>(f.Left() + c.x), static_cast<std::int32_t>(f.Top() + c.y)};
      EXPECT_EQ(IsCursorOverMascot(f), c.over) << c.what << ", scale " << s;
    }
  }
}

// The left edge is clamped at the virtual screen's left edge, which lies at a
// negative x when a monitor stands left of the main one.
TEST(ScaleGeometry, ClampAtANegativeVirtualScreenLeft) {
  const struct {
    std::int32_t virtualLeft;
    std::int32_t perchLeft;
    std::int32_t scale;
    std::int32_t left;
  } cases[] = {
      {-1920, -1500, 1, -1470}, {-1920, -1500, 2, -1440}, {-1920, -1920, 1, -1890}, {-1920, -2500, 1, -1890},
      {-1920, -2500, 3, -1830}, {-1920, 100, 1, 130},     {-1920, 100, 2, 160},     {0, -4, 1, 30},
      {0, -4, 2, 60},           {1280, 1200, 1, 1310},
  };
  for (const auto& c : cases) {
    sim::SimDesktop d;
    d.virtualScreenLeft = c.virtualLeft;
    d.files[SettingsFilePath(d.exePath)] = "[GENERAL]\r\nScale=" + std::to_string(c.scale) + "\r\n";
    d.AddWindow(TRect{c.perchLeft, 300, c.perchLeft + 900, 700});
    EXPECT_EQ(PlacedOnPerch(d), (TPoint{c.left, 300 - 126 * c.scale}))
        << "virtual left " << c.virtualLeft << ", perch " << c.perchLeft << ", scale " << c.scale;
  }
}

// The right-edge test counts from the virtual screen's left edge too, so that
// a window wholly on a monitor at negative x can carry the mascot.
TEST_F(MascotTest, RightEdgeTestCountsFromTheVirtualScreensLeftEdge) {
  const struct {
    std::int32_t screenLeft;
    TRect rect;
    bool qualifies;
  } cases[] = {
      {-1920, {-1900, 100, -1840, 300}, false},  // 60 wide
      {-1920, {-2000, 100, -1840, 300}, false},  // right edge 80 from the screen's left edge
      {-1920, {-2000, 100, -1839, 300}, true},   // 81
      {-1920, {-1800, 100, -1000, 300}, true},
      {0, {-1800, 100, -1000, 300}, false},
      {0, {-100, 100, 80, 300}, false},
      {0, {-100, 100, 81, 300}, true},
      {1280, {1100, 100, 1360, 300}, false},
      {1280, {1100, 100, 1361, 300}, true},
      {INT32_MIN, {INT32_MIN, 100, INT32_MIN + 81, 300}, true},
  };
  for (const auto& c : cases) {
    const WindowHandle w = desk.AddWindow(c.rect);
    EXPECT_EQ(IsPerchCandidate(desk, w, c.screenLeft), c.qualifies) << c.screenLeft << ": " << c.rect.Left << ".."
                                                                    << c.rect.Right;
  }
}

// No perch rectangle overflows the placement, at any scale.
TEST(ScaleGeometry, PlacementSaturatesAtTheEdgesOfTheRange) {
  const struct {
    TRect perch;
    std::int32_t scale;
    TPoint at;
  } cases[] = {
      {{INT32_MAX - 100, INT32_MIN, INT32_MAX, INT32_MIN + 900}, 4, {INT32_MAX, INT32_MIN}},
      {{INT32_MIN, INT32_MIN + 100, 500, 400}, 2, {60, INT32_MIN}},
      {{INT32_MAX - 200, 1000, INT32_MAX, 2000}, 2, {INT32_MAX - 140, 748}},
  };
  for (const auto& c : cases) {
    sim::SimDesktop d;
    d.files[SettingsFilePath(d.exePath)] = "[GENERAL]\r\nScale=" + std::to_string(c.scale) + "\r\n";
    d.AddWindow(c.perch);
    EXPECT_EQ(PlacedOnPerch(d), c.at) << c.perch.Left << "," << c.perch.Top;
  }
}

// The seat, where the figure meets its perch, is the same point whatever
// the scale, so the monitor found there does not change with the window's size.
TEST(ScaleGeometry, SeatPointIsTheSameAtEveryScale) {
  const TPoint perches[] = {{200, 420}, {-1500, 300}, {0, 0}, {INT32_MAX - 400, INT32_MIN + 1000}};
  for (const TPoint perch : perches) {
    for (std::int32_t s = 1; s <= 5; ++s) {
      const TPoint window{perch.X + 30 * s, perch.Y - 126 * s};
      EXPECT_EQ(SeatPoint(window, s), (TPoint{perch.X + 60, perch.Y})) << perch.X << "," << perch.Y << " at scale " << s;
    }
  }
  EXPECT_EQ(SeatPoint(TPoint{INT32_MIN, INT32_MAX}, 4), (TPoint{INT32_MIN, INT32_MAX})) << "saturated, no overflow";
}

// Every picture pixel becomes an exact s-by-s block; what the picture lacks
// is the fill.
TEST(ScaleNearestCopy, EachPixelBecomesAnExactBlock) {
  TBitmap picture(5, 3);
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 5; ++x) picture.SetPixel(x, y, RGB(static_cast<std::uint8_t>(x * 40), 7, static_cast<std::uint8_t>(y * 90)));
  constexpr std::uint32_t kFill = 0x00FF00FF;
  for (std::int32_t s = 1; s <= 4; ++s) {
    // Two more columns and one more row than the picture has; its last
    // column is left out.
    const std::int32_t width = 4 + 2, height = 3 + 1;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width * s) * height * s, 0xDEADBEEF);
    ScaleNearest(picture, width, height, s, kFill, out.data());
    int wrong = 0;
    for (std::int32_t Y = 0; Y < height * s; ++Y) {
      for (std::int32_t X = 0; X < width * s; ++X) {
        const std::int32_t x = X / s, y = Y / s;
        const std::uint32_t want =
            x < 5 && y < 3 && x < width ? picture.Bits()[y * 5 + x] : kFill;
        if (out[static_cast<std::size_t>(Y) * width * s + X] != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "scale " << s;
  }
}

TEST(ScaleNearestCopy, TheWindowPictureAtScale2) {
  sim::SimDesktop d;
  TForm1 f{d, d};
  f.FormCreate();
  const TBitmap& picture = f.Picture();
  std::vector<std::uint32_t> out(500 * 500);
  ScaleNearest(picture, 250, 250, 2, 0, out.data());
  int wrong = 0;
  for (std::int32_t Y = 0; Y < 500; ++Y)
    for (std::int32_t X = 0; X < 500; ++X)
      if (out[static_cast<std::size_t>(Y) * 500 + X] != picture.Bits()[(Y / 2) * 250 + X / 2]) ++wrong;
  EXPECT_EQ(wrong, 0);
  // The figure's corner lands where the hover test finds it.
  EXPECT_NE(out[100 * 500 + 20], 0x00FF00FFu);
  EXPECT_EQ(out[100 * 500 + 19], 0x00FF00FFu);
}

TEST(ScaleNearestCopy, RawWordsWithAStride) {
  const std::uint32_t source[] = {1, 2, 99, 3, 4, 99};  // 2 by 2, stride 3
  std::vector<std::uint32_t> out(4 * 4);
  ScaleNearest(source, 2, 2, 3, 2, out.data());
  const std::vector<std::uint32_t> want = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  EXPECT_EQ(out, want);
}

// The monitor's DPI changes while running: a new scale at once, the next tick
// places the window by it; the Scale key holds the scale.
TEST_F(MascotTest, DpiChangeRescalesAndTheNextTickReplaces) {
  desk.AddWindow(kPerch);
  ASSERT_NO_FATAL_FAILURE(StartOnPerch());
  const struct {
    std::uint32_t dpi;
    std::int32_t scale;
    bool call;
  } steps[] = {{192, 2, true}, {192, 2, false}, {168, 2, false}, {120, 1, true}, {288, 3, true}, {96, 1, true}};
  for (const auto& st : steps) {
    desk.log.clear();
    desk.dpi = st.dpi;  // the monitor's display scaling was changed
    form.DisplayChanged();
    EXPECT_EQ(form.Scale(), st.scale) << st.dpi;
    EXPECT_EQ(desk.log, st.call ? std::vector<std::string>{"scale " + std::to_string(st.scale)}
                                : std::vector<std::string>{})
        << st.dpi << ": only the resize, no move until the next tick";
    TickAt(desk.now + 1);
    EXPECT_EQ((TPoint{form.Left(), form.Top()}), (TPoint{400 + 30 * st.scale, 500 - 126 * st.scale})) << st.dpi;
  }

  sim::SimDesktop d;
  d.files[SettingsFilePath(d.exePath)] = "[GENERAL]\r\nScale=3\r\n";
  TForm1 f{d, d};
  f.FormCreate();
  f.HandleCreated();
  d.dpi = 96;
  f.DisplayChanged();
  d.dpi = 192;
  f.DisplayChanged();
  EXPECT_EQ(f.Scale(), 3) << "the key fixes the scale";
  EXPECT_TRUE(d.scaleChanges.empty());
}

// A move that takes the figure onto a monitor of another DPI rescales it at
// once; the DPI is asked only after a move.
TEST_F(MascotTest, MoveOntoAMonitorOfAnotherDpiRescales) {
  sim::SimDesktop d;
  const WindowHandle perch = d.AddWindow(kPerch);
  TForm1 f{d, d};
  f.FormCreate();
  f.HandleCreated();
  f.Timer1Timer();
  f.Timer1Timer();
  ASSERT_EQ((TPoint{f.Left(), f.Top()}), kOnPerch);
  d.dpi = 192;  // what the monitor under the next place has
  const std::size_t queries = d.monitorQueries.size();
  f.Timer1Timer();
  EXPECT_EQ(d.monitorQueries.size(), queries) << "no move, no question";
  EXPECT_EQ(f.Scale(), 1);
  d.Find(perch)->rect = TRect{2400, 500, 3200, 900};
  f.Timer1Timer();
  EXPECT_EQ(f.Scale(), 2);
  EXPECT_EQ(d.scaleChanges, std::vector<std::int32_t>{2});
  f.Timer1Timer();
  EXPECT_EQ((TPoint{f.Left(), f.Top()}), (TPoint{2460, 248})) << "placed by the new scale at the next tick";
}

// The DPI read before the window existed and the one of the monitor it comes
// up on may differ: the window takes the latter when it is created.
TEST_F(MascotTest, HandleCreationTakesTheDpiOfTheWindowsMonitor) {
  const struct {
    std::uint32_t before, after;
    std::vector<std::int32_t> changes;
  } cases[] = {{96, 96, {}}, {96, 192, {2}}, {192, 96, {1}}, {144, 192, {}}};
  for (const auto& c : cases) {
    sim::SimDesktop d;
    d.dpi = c.before;
    TForm1 f{d, d};
    f.FormCreate();
    d.dpi = c.after;
    f.HandleCreated();
    EXPECT_EQ(d.scaleChanges, c.changes) << c.before << " then " << c.after;
    EXPECT_EQ(f.Scale(), ScaleForDpi(c.after));
  }
}

}  // namespace
}  // namespace murla::test
