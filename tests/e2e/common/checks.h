// The in-process checks of the test helpers: a failed CHECK prints its line,
// its condition and a note (printf arguments) and the run goes on; at the end
// ChecksResult prints "passed" or the number of failures and gives the exit
// code.
#pragma once

#include <cstdio>

namespace murla::e2e {

inline int& CheckFailures() {
  static int failures = 0;
  return failures;
}

// Prints "passed" or "failed: N"; 0 when every check held, else 1.
inline int ChecksResult() {
  const int failures = CheckFailures();
  if (failures == 0) {
    std::printf("passed\n");
  } else {
    std::printf("failed: %d\n", failures);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace murla::e2e

#define CHECK(cond, ...)                                  \
  do {                                                    \
    if (!(cond)) {                                        \
      ++::murla::e2e::CheckFailures();                    \
      std::printf("FAIL line %d: %s: ", __LINE__, #cond); \
      std::printf(__VA_ARGS__);                           \
      std::printf("\n");                                  \
    }                                                     \
  } while (0)
