// Random draws read from a script, for test builds of the program whose
// animation must run a known sequence (which scenes, which cues, how long
// each frame is held). The shipped program never uses it.
//
// A script is a list of non-negative decimal integers separated by blanks,
// tabs, line ends or commas; a '#' starts a comment that runs to the end of
// the line. Each draw "a random integer below n" takes the next number of
// the script, reduced modulo n; after the last number the script starts
// again from its first, so a short script can repeat a scene for ever.
// Re-seeding has no effect on a script.
//
// The test builds take their script from the environment variable
// MURLA_DRAWS (kScriptVariable), whose value is the script itself; a script
// that does not parse stops the program with the parser's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "engine/random.h"

namespace murla {

inline constexpr const char* kScriptVariable = "MURLA_DRAWS";

class ScriptedDraws final : public DrawSource {
 public:
  // The draws of a script, or nothing with `error` saying what is wrong
  // (an empty script, a character that is not allowed, a number that does
  // not fit in 31 bits).
  static std::optional<ScriptedDraws> Parse(std::string_view text, std::string& error) {
    std::vector<std::int32_t> values;
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (c == '#') {
        while (i < text.size() && text[i] != '\n') ++i;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
        ++i;
      } else if (c == '\n') {
        ++line;
        ++i;
      } else if (c >= '0' && c <= '9') {
        std::int64_t value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
          value = value * 10 + (text[i] - '0');
          if (value > INT32_MAX) {
            error = "line " + std::to_string(line) + ": a number larger than " + std::to_string(INT32_MAX);
            return std::nullopt;
          }
        }
        values.push_back(static_cast<std::int32_t>(value));
      } else {
        error = "line " + std::to_string(line) + ": '" + std::string(1, c) +
                "' is not allowed (only non-negative numbers, blanks, commas and # comments)";
        return std::nullopt;
      }
    }
    if (values.empty()) {
      error = "the script holds no number";
      return std::nullopt;
    }
    return ScriptedDraws(std::move(values));
  }

  // The next number of the script modulo n; 0 when n is not positive.
  std::int32_t Uniform(std::int32_t n) override {
    const std::int32_t value = values_[next_];
    next_ = (next_ + 1) % values_.size();
    return n > 0 ? value % n : 0;
  }
  void Reseed(std::uint32_t) override {}

 private:
  explicit ScriptedDraws(std::vector<std::int32_t> values) : values_(std::move(values)) {}

  std::vector<std::int32_t> values_;
  std::size_t next_ = 0;
};

// The script named by the environment, or nothing when MURLA_DRAWS is not
// set. A script that does not parse ends the program with exit code 2 and
// the reason on the standard error, so that a test cannot run on draws it
// did not ask for.
inline std::optional<ScriptedDraws> ScriptedDrawsFromEnvironment() {
  const char* script = std::getenv(kScriptVariable);
  if (script == nullptr) return std::nullopt;
  std::string error;
  auto draws = ScriptedDraws::Parse(script, error);
  if (!draws) {
    std::fprintf(stderr, "%s: %s\n", kScriptVariable, error.c_str());
    std::exit(2);
  }
  return draws;
}

// The draws of the running program: the generator, or in a test build
// (compiled with MURLA_SCRIPTED_DRAWS) the script in MURLA_DRAWS when it is
// set. Inline, so that the choice is made by the build of the program that
// includes it; the shipped programs have no way to take a script.
inline std::unique_ptr<DrawSource> ProgramDraws() {
#ifdef MURLA_SCRIPTED_DRAWS
  if (auto draws = ScriptedDrawsFromEnvironment()) return std::make_unique<ScriptedDraws>(std::move(*draws));
#endif
  return std::make_unique<RandomGenerator>();
}

}  // namespace murla
