#pragma once
// Parsing and limits of the settings edit boxes: integers, and decimals read
// and shown with a point whatever the locale.
#include <string>

// An optional sign and decimal digits, within int32; nothing else.
bool ParseInteger(const std::string& text, int& value);
// A finite decimal number with a point (an exponent is allowed); no spaces,
// no "inf" or "nan".
bool ParseDecimal(const std::string& text, double& value);

// "%4.2f": the form of the gamma and background-coefficient boxes.
std::string FormatTwoDecimals(double value);

// The up-down position bound to a 0.01..9.99 box: trunc(value * 10).
int TenthsPosition(long double value);
// The text an up-down click gives: the tenths follow the arrows, the
// hundredths of the current value stay; limited to 0.01..9.99.
std::string TenthsStepText(int position, long double value);
