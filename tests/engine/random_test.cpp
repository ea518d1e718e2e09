// The program's random generator.
#include "engine/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace murla {
namespace {

// Each bound n gets 400 draws per value from one fixed seed, and every value's count must lie
// strictly between 200 and 800 (half and twice the mean of 400); n = 3000 takes 1,200,000 draws.
TEST(RandomGenerator, DrawsCoverTheirRangeEvenly) {
  for (const std::int32_t n : {2, 3, 4, 5, 6, 15, 80, 2000, 3000}) {
    RandomGenerator random;
    random.Seed(0x9E3779B9u);
    std::vector<int> seen(n, 0);
    const int draws = 400 * n;
    for (int i = 0; i < draws; ++i) {
      const std::int32_t v = random.Uniform(n);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
      ++seen[v];
    }
    for (std::int32_t v = 0; v < n; ++v) {
      EXPECT_GT(seen[v], 400 / 2) << "n " << n << " value " << v;
      EXPECT_LT(seen[v], 400 * 2) << "n " << n << " value " << v;
    }
  }
}

TEST(RandomGenerator, UnseededStartsFromTheSameState) {
  RandomGenerator a, b;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Uniform(80), b.Uniform(80));
  RandomGenerator c;
  c.Seed(12345);
  bool differs = false;
  RandomGenerator d;
  // Only one of the ten draws has to differ, so seeding with 12345 need not change every value.
  for (int i = 0; i < 10; ++i) differs |= c.Uniform(3000) != d.Uniform(3000);
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace murla
