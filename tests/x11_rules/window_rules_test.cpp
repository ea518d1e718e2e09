// Which windows the perch search may sit on, from their window manager hints.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "x11/window_rules.h"

namespace murla::x11 {
namespace {

// The traits as title bar, sizing border and maximised bits, for short tables.
constexpr std::uint32_t kTitle = 1, kSizing = 2, kMax = 4;
// Folds the three style traits into one mask so each table row compares a single number;
// fullScreen is not part of it.
std::uint32_t Bits(const WindowTraits& t) {
  return (t.titleBar ? kTitle : 0) | (t.sizingBorder ? kSizing : 0) | (t.maximised ? kMax : 0);
}

// An ordinary decorated, resizable window on desktop 0, the current one.
WindowFacts Ordinary() {
  WindowFacts f;
  f.viewable = true;
  f.hasDesktop = true;
  f.desktop = 0;
  f.hasCurrentDesktop = true;
  f.currentDesktop = 0;
  f.type = WindowFacts::Type::Normal;
  return f;
}

// Flag bit 2 marks the decorations value as given. The decoration bits used below are 1 for all,
// 1<<1 for border, 1<<2 for resize handles and 1<<3 for title.
WindowFacts Motif(std::uint32_t flags, std::uint32_t decorations) {
  WindowFacts f = Ordinary();
  f.hasMotifHints = true;
  f.motifFlags = flags;
  f.motifDecorations = decorations;
  return f;
}

// A size counts as fixed only when width and height both have equal minimum and maximum, as the
// two FixedSize rows show.
WindowFacts FixedSize(std::int32_t w, std::int32_t h, std::int32_t maxW, std::int32_t maxH) {
  WindowFacts f = Ordinary();
  f.hasMinSize = f.hasMaxSize = true;
  f.minWidth = w;
  f.minHeight = h;
  f.maxWidth = maxW;
  f.maxHeight = maxH;
  return f;
}

TEST(WindowRules, TraitsFromDecorationsSizeAndState) {
  // Motif(2, 0) makes it undecorated, so its expected mask is the maximised bit alone.
  WindowFacts maximised = Motif(2, 0);
  maximised.maximizedVert = maximised.maximizedHorz = true;
  WindowFacts tallOnly = Ordinary();
  tallOnly.maximizedVert = true;
  // Client-side decorations win over the empty decorations hint, giving title bar and sizing
  // border again.
  WindowFacts ownTitleBar = Motif(2, 0);
  ownTitleBar.clientDecorated = true;
  WindowFacts onlyMin = Ordinary();
  onlyMin.hasMinSize = true;
  // maxWidth is set but hasMaxSize stays false, so the equal maximum is not used and the window
  // stays sizable.
  onlyMin.minWidth = onlyMin.maxWidth = 100;

  const struct {
    const char* name;
    WindowFacts facts;
    std::uint32_t style;
  } cases[] = {
      {"no hints: title bar and sizing border", Ordinary(), kTitle | kSizing},
      {"decorations hint of nothing: undecorated", Motif(2, 0), 0},
      {"decorations flag unset: the hint's value is not used", Motif(1, 0), kTitle | kSizing},
      {"title only", Motif(2, 1u << 3), kTitle},
      {"border only", Motif(2, 1u << 1), kSizing},
      {"resize handles only", Motif(2, 1u << 2), kSizing},
      {"all but the title", Motif(2, 1u | 1u << 3), kSizing},
      {"all but border and handles", Motif(2, 1u | 1u << 1 | 1u << 2), kTitle},
      {"all", Motif(2, 1u), kTitle | kSizing},
      {"minimum equals maximum: no sizing border", FixedSize(300, 200, 300, 200), kTitle},
      {"only the width fixed: still sizable", FixedSize(300, 100, 300, 900), kTitle | kSizing},
      {"only a minimum size: sizable", onlyMin, kTitle | kSizing},
      {"maximised both ways, undecorated", maximised, kMax},
      {"maximised one way only is not maximised", tallOnly, kTitle | kSizing},
      {"its own title bar (client-side decorations)", ownTitleBar, kTitle | kSizing},
  };
  // With bit 0 set, the other decoration bits name what is taken away: 1 | 1<<3 drops the title
  // and leaves kSizing. The true argument is the managed case, as in the next test.
  for (const auto& c : cases) EXPECT_EQ(Bits(TraitsOf(c.facts, true)), c.style) << c.name;
}

// A managed window says whether it is full screen, so a maximised window
// that covers a monitor without a panel is no full-screen program; an
// unmanaged window says nothing.
TEST(WindowRules, FullScreenIsTheWindowManagersWord) {
  WindowFacts maximised = Ordinary();
  maximised.maximizedVert = maximised.maximizedHorz = true;
  WindowFacts fullScreen = Ordinary();
  fullScreen.fullScreen = true;
  // A managed window gets a definite false, not an empty optional, even when maximised both ways.
  EXPECT_EQ(TraitsOf(maximised, true).fullScreen, std::optional<bool>(false));
  EXPECT_EQ(TraitsOf(fullScreen, true).fullScreen, std::optional<bool>(true));
  // For an unmanaged window the result is empty whatever the fullScreen fact says.
  EXPECT_EQ(TraitsOf(fullScreen, false).fullScreen, std::nullopt);
  EXPECT_EQ(TraitsOf(maximised, false).fullScreen, std::nullopt);
}

TEST(WindowRules, ShownNormalWindows) {
  // Copies Ordinary() and applies one change to it, so each row differs from the ordinary window
  // in just the named way.
  auto with = [](auto change) {
    WindowFacts f = Ordinary();
    change(f);
    return f;
  };
  const struct {
    const char* name;
    WindowFacts facts;
    bool shown;
  } cases[] = {
      {"ordinary", Ordinary(), true},
      {"not viewable", with([](WindowFacts& f) { f.viewable = false; }), false},
      {"minimised (hidden state)", with([](WindowFacts& f) { f.hidden = true; }), false},
      {"iconic", with([](WindowFacts& f) { f.iconic = true; }), false},
      {"another desktop", with([](WindowFacts& f) { f.desktop = 1; }), false},
      {"all desktops", with([](WindowFacts& f) { f.desktop = 0xFFFFFFFFu; }), true},
      {"no desktop of its own", with([](WindowFacts& f) { f.hasDesktop = false; f.desktop = 3; }), true},
      {"no current desktop known", with([](WindowFacts& f) { f.hasCurrentDesktop = false; f.desktop = 3; }), true},
      {"no type: normal", with([](WindowFacts& f) { f.type = WindowFacts::Type::Unset; }), true},
      {"dialog", with([](WindowFacts& f) { f.type = WindowFacts::Type::Dialog; }), true},
      {"dialog, minimised", with([](WindowFacts& f) { f.type = WindowFacts::Type::Dialog; f.hidden = true; }), false},
      {"dialog on another desktop",
       with([](WindowFacts& f) { f.type = WindowFacts::Type::Dialog; f.desktop = 1; }), false},
      {"dock, desktop, menu or tooltip", with([](WindowFacts& f) { f.type = WindowFacts::Type::Other; }), false},
  };
  // The rows show that desktop 0xFFFFFFFF counts as every desktop. They also show the desktop test
  // is skipped when either desktop value is missing, an unset type counts as normal, and the
  // hidden and desktop rules hold for dialogs too.
  for (const auto& c : cases) EXPECT_EQ(IsShownNormalWindow(c.facts), c.shown) << c.name;
}

TEST(WindowRules, TypeFromTheTypeList) {
  // Atom values as a server might hand them out.
  constexpr unsigned long kNormal = 301, kDialog = 302, kDock = 303, kUtility = 304, kKdeOverride = 305;
  using T = WindowFacts::Type;
  const struct {
    const char* name;
    std::vector<unsigned long> types;
    T type;
  } cases[] = {
      {"no list", {}, T::Unset},
      {"normal", {kNormal}, T::Normal},
      {"dialog", {kDialog}, T::Dialog},
      {"dock", {kDock}, T::Other},
      {"utility", {kUtility}, T::Other},
      {"a private type, normal as the fallback", {kKdeOverride, kNormal}, T::Normal},
      {"a private type, dialog as the fallback", {kKdeOverride, kDialog}, T::Dialog},
      {"only a private type", {kKdeOverride}, T::Other},
  };
  // Only the normal and dialog atoms are passed, so dock, utility and the private atom look alike.
  // A normal or dialog atom after a private one still decides, a list with neither gives Other,
  // and an empty list gives Unset.
  for (const auto& c : cases) EXPECT_EQ(WindowTypeOf(c.types, kNormal, kDialog), c.type) << c.name;
}

// Frame extents grow the client outward: 100-2=98, 50-20=30, 100+400+2=502, 50+300+4=354. Shadow
// extents shrink it inward: 100+10=110, 50+8=58, 500-12=488, 350-16=334.
TEST(WindowRules, FrameRectangle) {
  // Client at (100, 50), 400 by 300; the frame adds 2 left and right, 20
  // above, 4 below.
  EXPECT_EQ(FrameRect(100, 50, 400, 300, Extents{2, 2, 20, 4}, Extents{}), (TRect{98, 30, 502, 354}));
  // A window that draws its own shadow: its rectangle is what lies inside it.
  EXPECT_EQ(FrameRect(100, 50, 400, 300, Extents{}, Extents{10, 12, 8, 16}), (TRect{110, 58, 488, 334}));
  // Negative places pass through unchanged. In the next case, INT32_MIN+5 less the 10 above clamps
  // to INT32_MIN, and INT32_MAX-5+100 clamps to INT32_MAX.
  EXPECT_EQ(FrameRect(-30, -10, 100, 100, Extents{}, Extents{}), (TRect{-30, -10, 70, 90}));
  // Far out of range values are held at the limits, never wrapped.
  EXPECT_EQ(FrameRect(INT32_MAX - 5, INT32_MIN + 5, 100, 100, Extents{0, 0, 10, 0}, Extents{}),
            (TRect{INT32_MAX - 5, INT32_MIN, INT32_MAX, INT32_MIN + 105}));
}

}  // namespace
}  // namespace murla::x11
