// The draw scripts of the test builds: what parses, what each draw gives,
// and the errors of a bad script.
#include "engine/scripted_draws.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murla {
namespace {

struct DrawCase {
  const char* script;
  std::vector<std::int32_t> bounds;  // the n of each draw, in order
  std::vector<std::int32_t> wanted;
};

TEST(ScriptedDraws, DrawsFollowTheScript) {
  const DrawCase cases[] = {
      {"4 1", {15, 4}, {4, 1}},
      {"0,28\n3", {3000, 80, 6}, {0, 28, 3}},
      // After the last number the script starts again.
      {"7 2", {80, 80, 80, 80, 80}, {7, 2, 7, 2, 7}},
      // A number not below n is taken modulo n.
      {"15 80 2001", {15, 6, 2000}, {0, 2, 1}},
      // Comments, tabs and CR LF line ends.
      {"# the idle loop\r\n1\t# short blink\r\n 0 # rest\n", {15, 3000, 15}, {1, 0, 1}},
      // A bound that is not positive gives 0 and still uses up a number.
      {"5 6", {0, -3, 10}, {0, 0, 5}},
      {"2147483647", {2000}, {2147483647 % 2000}},
  };
  for (const auto& c : cases) {
    std::string error;
    auto draws = ScriptedDraws::Parse(c.script, error);
    ASSERT_TRUE(draws.has_value()) << c.script << ": " << error;
    std::vector<std::int32_t> got;
    for (std::int32_t n : c.bounds) got.push_back(draws->Uniform(n));
    EXPECT_EQ(got, c.wanted) << "script \"" << c.script << "\"";
  }
}

TEST(ScriptedDraws, BadScriptsAreRefusedWithTheReason) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"", "the script holds no number"},
      {"  # only a comment\n", "the script holds no number"},
      {"1 -2", "line 1: '-' is not allowed (only non-negative numbers, blanks, commas and # comments)"},
      {"1\n2\nx", "line 3: 'x' is not allowed (only non-negative numbers, blanks, commas and # comments)"},
      {"1;2", "line 1: ';' is not allowed (only non-negative numbers, blanks, commas and # comments)"},
      {"0 2147483648", "line 1: a number larger than 2147483647"},
      {"99999999999999999999", "line 1: a number larger than 2147483647"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ScriptedDraws::Parse(c.script, error).has_value()) << c.script;
    EXPECT_EQ(error, c.error) << "script \"" << c.script << "\"";
  }
}

}  // namespace
}  // namespace murla
