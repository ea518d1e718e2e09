// When the Windows program's loop ticks: it polls until the system has told
// of a move of the program's own window, then waits for events, the
// engine's due time and a tick at least every second; a perch that moves
// with no event for it sends it back to polling for good, unless the event
// comes within the grace.
#include "win32/wake_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace murla::win32 {
namespace {

using Mode = WakeRule::Mode;

constexpr WindowHandle kPerch = 0x1234;
constexpr WindowHandle kOther = 0x5678;
constexpr TRect kAt{100, 200, 700, 600};
constexpr TRect kMoved{140, 260, 740, 660};
constexpr std::uint32_t kPoll = 8;        // what NextTickInMs would say
constexpr std::uint32_t kDue = 700;       // what TickDueInMs would say
constexpr std::uint32_t kNothingDue = UINT32_MAX;

// A rule waiting for events, having ticked once on the perch at kAt.
WakeRule Listening(TickCount now) {
  WakeRule rule;
  rule.OwnMoveHeard();
  rule.Ticked(now, kPerch, kAt, false);
  return rule;
}

TEST(WakeRule, PollsUntilAnOwnMoveIsHeard) {
  WakeRule rule;
  EXPECT_EQ(rule.GetMode(), Mode::kProving);
  EXPECT_TRUE(rule.Polls());
  // Moves of the perch seen by polling change nothing: only the system's
  // word on the program's own window makes it wait.
  rule.Ticked(1000, kPerch, kAt, false);
  rule.Ticked(1008, kPerch, kMoved, false);
  EXPECT_EQ(rule.RestMs(1008, kPoll, kDue), kPoll);
  rule.OwnMoveHeard();
  EXPECT_EQ(rule.GetMode(), Mode::kEvents);
  EXPECT_FALSE(rule.Polls());
}

TEST(WakeRule, RefusedPollsForGood) {
  WakeRule rule;
  rule.Refused();
  rule.OwnMoveHeard();
  EXPECT_EQ(rule.GetMode(), Mode::kDeaf);
  EXPECT_EQ(rule.RestMs(0, kPoll, kDue), kPoll);
}

// The rest while waiting for events: the engine's due time, never more
// than a second after the last tick; counted across the clock's wrap.
struct RestCase {
  const char* what;
  TickCount lastTick;
  TickCount now;
  std::uint32_t due;
  std::uint32_t rest;
};

class WakeRuleRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(WakeRuleRest, DueOrTheSafetyTick) {
  const RestCase& c = GetParam();
  const WakeRule rule = Listening(c.lastTick);
  EXPECT_EQ(rule.RestMs(c.now, kPoll, c.due), c.rest) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WakeRuleRest,
    ::testing::Values(RestCase{"a frame due before the safety tick", 1000, 1000, 300, 300},
                      RestCase{"nothing due: the safety tick", 1000, 1000, kNothingDue, 1000},
                      RestCase{"woken by a message meanwhile: the rest of the second", 1000, 1600, kNothingDue, 400},
                      RestCase{"a frame due later than the second", 1000, 1200, 5000, 800},
                      RestCase{"the second is over", 1000, 2000, kNothingDue, 0},
                      RestCase{"long over", 1000, 9000, kNothingDue, 0},
                      RestCase{"due at once", 1000, 1000, 0, 0},
                      RestCase{"across the clock's wrap", 0xFFFFFF00u, 0x00000100u, kNothingDue, 488}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(WakeRule, AMoveWithItsEventStaysWaiting) {
  WakeRule rule = Listening(1000);
  rule.Ticked(1500, kPerch, kMoved, true);
  EXPECT_EQ(rule.GetMode(), Mode::kEvents);
  EXPECT_FALSE(rule.Polls());
}

// A tick finds the perch moved and no location event for it: the loop polls
// while the suspect waits for its event.
struct SuspectCase {
  const char* what;
  // After the unheard move at 2000: the ticks (time, window, rect, heard).
  std::vector<std::tuple<TickCount, WindowHandle, TRect, bool>> ticks;
  Mode mode;
  bool polls;
};

class WakeRuleSuspect : public ::testing::TestWithParam<SuspectCase> {};

TEST_P(WakeRuleSuspect, PollsWhileItWaits) {
  const SuspectCase& c = GetParam();
  WakeRule rule = Listening(1000);
  rule.Ticked(2000, kPerch, kMoved, false);
  EXPECT_TRUE(rule.Polls()) << "a suspect: the loop polls";
  EXPECT_EQ(rule.RestMs(2000, kPoll, kDue), kPoll);
  for (const auto& [now, window, rect, heard] : c.ticks) rule.Ticked(now, window, rect, heard);
  EXPECT_EQ(rule.GetMode(), c.mode) << c.what;
  EXPECT_EQ(rule.Polls(), c.polls) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WakeRuleSuspect,
    ::testing::Values(
        SuspectCase{"its event comes late, within the grace", {{2008, kPerch, kMoved, false}, {2090, kPerch, kMoved, true}},
                    Mode::kEvents, false},
        SuspectCase{"still unheard at the grace's end", {{2008, kPerch, kMoved, false}, {2500, kPerch, kMoved, false}},
                    Mode::kEvents, true},
        SuspectCase{"unheard past the grace: deaf for good",
                    {{2008, kPerch, kMoved, false}, {2501, kPerch, kMoved, false}, {2600, kPerch, kMoved, true}},
                    Mode::kDeaf, true},
        SuspectCase{"another perch measured: nothing known", {{2008, kOther, kAt, false}}, Mode::kEvents, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Not a suspect: what is not a move of the same window.
struct InnocentCase {
  const char* what;
  WindowHandle measured;
  TRect rect;
};

class WakeRuleInnocent : public ::testing::TestWithParam<InnocentCase> {};

TEST_P(WakeRuleInnocent, StaysWaiting) {
  const InnocentCase& c = GetParam();
  WakeRule rule = Listening(1000);
  rule.Ticked(2000, c.measured, c.rect, false);
  EXPECT_FALSE(rule.Polls()) << c.what;
  EXPECT_EQ(rule.GetMode(), Mode::kEvents) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, WakeRuleInnocent,
                         ::testing::Values(InnocentCase{"the perch where it was", kPerch, kAt},
                                           InnocentCase{"another window measured at another place", kOther, kMoved},
                                           InnocentCase{"no perch", kNoWindow, kMoved}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace murla::win32
