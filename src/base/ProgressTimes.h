#pragma once
// Time labels of the progress dialog.
#include <cstdint>
#include <string>

// "hh:mm:ss" of a duration in milliseconds.
std::string FormatDuration(int64_t ms);
// Estimated total duration: round(((1 - fraction) / fraction + 1) * elapsed),
// halves to even; fraction > 0.
int64_t EstimatedTotal(float fraction, int64_t elapsedMs);
