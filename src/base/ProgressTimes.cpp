/*
 * Turns progress into the dialog's time texts, cutting off part seconds: 3661999 ms gives
 * 01:01:01.
 */
#include "base/ProgressTimes.h"

#include <cmath>
#include <cstdio>

std::string FormatDuration(int64_t ms) {
  if (ms < 0) ms = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms % 3600000 / 60000), static_cast<long long>(ms % 60000 / 1000));
  return text;
}

// At fraction 0.25 after 1000 ms: (0.75 / 0.25 + 1) * 1000 = 4000.
int64_t EstimatedTotal(float fraction, int64_t elapsedMs) {
  const long double f = fraction;
  return static_cast<int64_t>(std::nearbyint(((1.0L - f) / f + 1.0L) * static_cast<long double>(elapsedMs)));
}
