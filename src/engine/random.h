// The program's random generator: a 32-bit linear congruential generator
// whose draws are uniform over 0..n-1. It is not seeded at start-up, so until
// the first re-seed its draws come from a fixed starting state.
#pragma once

#include <cstdint>

namespace murla {

class RandomGenerator {
 public:
  void Seed(std::uint32_t seed) { state_ = seed; }

  // A uniform integer in 0..n-1; 0 when n is not positive.
  std::int32_t Below(std::int32_t n) {
    state_ = state_ * 134775813u + 1u;
    if (n <= 0) return 0;
    return static_cast<std::int32_t>((std::uint64_t{state_} * static_cast<std::uint32_t>(n)) >> 32);
  }

 private:
  std::uint32_t state_ = 0;
};

}  // namespace murla
