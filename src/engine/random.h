// The animation's random draws. The program's generator is a 32-bit linear congruential generator
// whose draws are uniform over 0..n-1. It is not seeded at start-up, so until
// the first re-seed its draws come from a fixed starting state.
#pragma once

#include <cstdint>

namespace murla {

// Where the animation's random draws come from: the program's generator, a
// script in the test builds, scripted answers in the engine's tests.
class DrawSource {
 public:
  virtual ~DrawSource() = default;
  // A uniform integer in 0..n-1; 0 when n is not positive.
  virtual std::int32_t Uniform(std::int32_t n) = 0;
  // Seeds the source afresh (a source that does not use seeds ignores it).
  virtual void Reseed(std::uint32_t seed) = 0;
};

class RandomGenerator final : public DrawSource {
 public:
  void Seed(std::uint32_t seed) { state_ = seed; }
  void Reseed(std::uint32_t seed) override { Seed(seed); }

  std::int32_t Uniform(std::int32_t n) override {
    state_ = state_ * 134775813u + 1u;
    if (n <= 0) return 0;
    return static_cast<std::int32_t>((std::uint64_t{state_} * static_cast<std::uint32_t>(n)) >> 32);
  }

 private:
  std::uint32_t state_ = 0;
};

}  // namespace murla
