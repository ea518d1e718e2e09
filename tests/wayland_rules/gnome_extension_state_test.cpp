// What murla does when its GNOME Shell extension does not take it: each
// cause told apart with its own line, the extension enabled only at the
// first start and never against the user's "off", the dialog only when a
// new login helps.
#include "wayland/gnome_extension_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/scale.h"

namespace murla::wayland {
namespace {

// One row of the table: a refusal and the extension's facts go in, and the row names the step
// PlanAfterRefusal must choose and a piece of text that its explanation must contain.
struct Case {
  const char* what;
  AttachRefusal refusal;
  ExtensionFacts facts;
  GnomeStep step;
  const char* said;  // a part of the line
};

// The defaults describe an installed extension that the user has not switched off and that murla
// has not enabled before, that is, a first start. The Shell version and error text are fixed so
// that cases can check they reach the line, as in "out of date for GNOME Shell 48.7" and "failed
// in GNOME Shell (SyntaxError)".
ExtensionFacts Facts(ExtensionState state, bool installed = true, bool switchedOff = false,
                     bool enabledBefore = false) {
  ExtensionFacts facts;
  facts.state = state;
  facts.installed = installed;
  facts.switchedOff = switchedOff;
  facts.enabledBefore = enabledBefore;
  facts.shellVersion = "48.7";
  facts.error = "SyntaxError";
  return facts;
}

TEST(GnomeExtensionState, EachCauseHasItsStepAndLine) {
  using S = ExtensionState;
  using R = AttachRefusal;
  // Facts left at their defaults except shellAnswers: the Shell gave no state at all, and that
  // must get its own line rather than one of the state-based ones.
  ExtensionFacts silentShell;
  silentShell.shellAnswers = false;
  // Only the NotRunning rows depend on the facts. The other refusals get empty facts and must
  // still reach their step, and in this table only AnotherProgram quits rather than falling back.
  const Case cases[] = {
      {"not installed", R::NotRunning, Facts(S::Unknown, false), GnomeStep::FallBack, "is not installed"},
      {"installed after the login began, first start", R::NotRunning, Facts(S::Unknown), GnomeStep::EnableAtNextLogin,
       "at the next login"},
      {"installed after the login began, asked before", R::NotRunning, Facts(S::Unknown, true, false, true),
       GnomeStep::FallBack, "is not loaded yet"},
      {"found by the Shell, never enabled, first start", R::NotRunning, Facts(S::Inactive), GnomeStep::EnableNow,
       "is not enabled"},
      {"switched off by the user", R::NotRunning, Facts(S::Inactive, true, true), GnomeStep::FallBack,
       "is switched off"},
      {"switched off after murla enabled it", R::NotRunning, Facts(S::Inactive, true, false, true),
       GnomeStep::FallBack, "is switched off"},
      {"switched off before it was loaded", R::NotRunning, Facts(S::Unknown, true, true), GnomeStep::FallBack,
       "is switched off"},
      {"out of date, first start", R::NotRunning, Facts(S::OutOfDate), GnomeStep::FallBack,
       "is out of date for GNOME Shell 48.7"},
      {"out of date, asked before", R::NotRunning, Facts(S::OutOfDate, true, false, true), GnomeStep::FallBack,
       "is out of date"},
      {"failed in the Shell", R::NotRunning, Facts(S::Error), GnomeStep::FallBack, "failed in GNOME Shell (SyntaxError)"},
      {"active without its object", R::NotRunning, Facts(S::Active), GnomeStep::FallBack,
       "is running but does not answer"},
      {"the Shell says nothing", R::NotRunning, silentShell, GnomeStep::FallBack, "GNOME Shell does not say why"},
      {"another murla attached", R::AnotherProgram, {}, GnomeStep::Quit, "another murla is running"},
      {"not the murla beside the extension", R::NotTheProgram, {}, GnomeStep::FallBack,
       "serves only the murla installed beside it"},
      {"the chord held by another shortcut", R::ChordTaken, {}, GnomeStep::FallBack,
       "another GNOME shortcut holds Ctrl+Shift+F12"},
      {"anything else", R::Other, {}, GnomeStep::FallBack, "refused murla (the message)"},
  };
  for (const Case& c : cases) {
    // Every case gets the same message text; only the Other refusal is expected to repeat it, in
    // parentheses.
    const GnomePlan plan = PlanAfterRefusal(c.refusal, "the message", c.facts);
    EXPECT_EQ(plan.step, c.step) << c.what;
    // Only a part of the line is matched, so the wording around it may change without breaking the
    // case.
    EXPECT_NE(plan.why.find(c.said), std::string::npos) << c.what << ": " << plan.why;
  }
}

TEST(GnomeExtensionState, OnlyAFirstStartEnablesAndOnlyANewLoginAsks) {
  // Every combination of the facts: EnableNow only for an extension the
  // Shell has, off, at the first start and not switched off by the user;
  // the login dialog only for one the Shell has not read yet.
  for (ExtensionState state : {ExtensionState::Unknown, ExtensionState::Active, ExtensionState::Inactive,
                                ExtensionState::Error, ExtensionState::OutOfDate, ExtensionState::Other}) {
    // Bits 1, 2 and 4 select installed, switchedOff and enabledBefore, so the eight values give
    // every combination for each of the six states, 48 plans in all.
    for (int bits = 0; bits < 8; ++bits) {
      // Each masked int converts to bool. For example, bits 5 gives installed true, switchedOff
      // false and enabledBefore true.
      const ExtensionFacts facts = Facts(state, bits & 1, bits & 2, bits & 4);
      const GnomeStep step = PlanAfterRefusal(AttachRefusal::NotRunning, "", facts).step;
      // A first start means murla has not enabled the extension before and the user has not
      // switched it off.
      const bool firstStart = !facts.switchedOff && !facts.enabledBefore;
      // The check runs both ways: EnableNow must appear for an Inactive first start and for
      // nothing else. Inactive with bits 1 gives EnableNow, while bits 3 (switched off) does not.
      EXPECT_EQ(step == GnomeStep::EnableNow, state == ExtensionState::Inactive && firstStart) << bits;
      // The next-login step also needs the extension installed. Unknown with bits 0 is not
      // installed, so it must not ask.
      EXPECT_EQ(step == GnomeStep::EnableAtNextLogin, state == ExtensionState::Unknown && facts.installed && firstStart)
          << bits;
    }
  }
}

// Unknown error names and the empty string fall to Other. For the Shell's numbers, both 2 and 6
// read as Inactive, and an unlisted 99 reads as Other.
TEST(GnomeExtensionState, RefusalsAreReadFromTheErrorNames) {
  EXPECT_EQ(RefusalOf("org.freedesktop.DBus.Error.UnknownMethod"), AttachRefusal::NotRunning);
  EXPECT_EQ(RefusalOf("org.freedesktop.DBus.Error.UnknownObject"), AttachRefusal::NotRunning);
  EXPECT_EQ(RefusalOf("org.murla.Figure.Error.AnotherProgram"), AttachRefusal::AnotherProgram);
  EXPECT_EQ(RefusalOf("org.murla.Figure.Error.NotTheProgram"), AttachRefusal::NotTheProgram);
  EXPECT_EQ(RefusalOf("org.murla.Figure.Error.ChordTaken"), AttachRefusal::ChordTaken);
  EXPECT_EQ(RefusalOf("org.freedesktop.DBus.Error.NoReply"), AttachRefusal::Other);
  EXPECT_EQ(RefusalOf(""), AttachRefusal::Other);
  EXPECT_EQ(StateFromShell(1), ExtensionState::Active);
  EXPECT_EQ(StateFromShell(2), ExtensionState::Inactive);
  EXPECT_EQ(StateFromShell(6), ExtensionState::Inactive);
  EXPECT_EQ(StateFromShell(3), ExtensionState::Error);
  EXPECT_EQ(StateFromShell(4), ExtensionState::OutOfDate);
  EXPECT_EQ(StateFromShell(99), ExtensionState::Other);
}

// The source is read as plain text and the constant lines are matched verbatim.
// MURLA_GNOME_EXTENSION_DIR must be a string literal, since it is pasted beside "/murla_core.js".
TEST(GnomeExtensionState, TheExtensionsLimitsAreTheFiguresAtTheLargestScale) {
  // The extension refuses frames and scales beyond these; it has no imports
  // to read them from, so its constants are checked here.
  std::ifstream file(MURLA_GNOME_EXTENSION_DIR "/murla_core.js");
  ASSERT_TRUE(file) << MURLA_GNOME_EXTENSION_DIR;
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("var FIGURE_SIDE = 250;"), std::string::npos);
  // The match includes the spacing. If kMaxAutomaticScale were 3, the text searched for would be
  // "var MAX_SCALE = 3;".
  EXPECT_NE(text.str().find("var MAX_SCALE = " + std::to_string(kMaxAutomaticScale) + ";"), std::string::npos);
  // The largest setting may not exceed the largest automatic scale, so the extension's limit
  // covers any scale a user can pick.
  EXPECT_GE(kMaxAutomaticScale, kMaxScaleSetting);
}

}  // namespace
}  // namespace murla::wayland
