/*
 * Parses edit-box text strictly and converts between decimal values and up-down positions. Both
 * parsers must consume the whole text and leave value untouched on failure.
 */
#include "base/EditRules.h"

#include <charconv>
#include <cmath>

bool ParseInteger(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a minus but no plus, so one plus is skipped here; "+-5" keeps its plus and is
  // refused.
  if (first != last && *first == '+' && first + 1 != last && first[1] != '-') ++first;
  int v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last) return false;
  value = v;
  return true;
}

bool ParseDecimal(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+' && first + 1 != last && first[1] != '-') ++first;
  double v = 0;
  auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
  // A number followed by other characters stops from_chars before last, so "1.5x" is refused.
  if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string FormatTwoDecimals(double value) {
  // to_chars, unlike printf, ignores the locale: the point stays a point.
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  std::string s(text, ec == std::errc() ? end : text);
  if (s.size() < 4) s.insert(0, 4 - s.size(), ' ');
  return s;
}

int TenthsPosition(long double value) { return static_cast<int>(value * 10.0L); }

std::string TenthsStepText(int position, long double value) {
  const long double tenths = value * 10.0L;
  // With value 2.37 and position 24, the remainder 0.7 of a tenth gives 2.4 + 0.07 = 2.47.
  long double v = position * 0.1L + (tenths - std::trunc(tenths)) * 0.1L;
  if (v < 0.01L) v = 0.01L;
  if (v > 9.99L) v = 9.99L;
  return FormatTwoDecimals(static_cast<double>(v));
}
