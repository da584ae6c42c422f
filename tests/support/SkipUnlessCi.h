#pragma once
// A test that cannot run here (no peer tool installed, no vector path on
// this processor) is skipped on a developer's machine, but fails under
// CI=true: there every test must really run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool EveryTestMustRun() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

// Use in braces: `if (!available) { SKIP_UNLESS_CI("what is missing"); }`
#define SKIP_UNLESS_CI(reason)                                               \
  if (EveryTestMustRun()) {                                                  \
    FAIL() << reason << " (CI=true: a test that cannot run is a failure)";   \
  } else                                                                     \
    GTEST_SKIP() << reason
