// The parsing rules of the panel's and dialogs' edit boxes.
#include <gtest/gtest.h>

#include <clocale>

#include "base/EditRules.h"

TEST(EditRules, Integers) {
  // A leading blank, a doubled sign and trailing letters are refused, and 3000000000 fails because
  // a 32-bit int ends at 2147483647.
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"0", true, 0},      {"150", true, 150}, {"-99", true, -99}, {"+7", true, 7},
               {"", false, 0},      {"abc", false, 0},  {"1x", false, 0},   {" 5", false, 0},
               {"-", false, 0},     {"+-1", false, 0},  {"3000000000", false, 0}, {"1.5", false, 0}};
  for (const auto& c : cases) {
    // 12345 is in no row, so the second check catches a parser that returns false after it has
    // already written to its output.
    int v = 12345;
    EXPECT_EQ(ParseInteger(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 12345) << c.text;
  }
}

TEST(EditRules, DecimalsWithAPointWhateverTheLocale) {
  // A locale with a decimal comma must not change what is read or shown.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"1.5", true, 1.5}, {"0", true, 0},     {"12", true, 12},     {".5", true, 0.5},
               {"1.", true, 1},    {"2e-1", true, 0.2}, {"-1", true, -1},     {"1.5x", false, 0},
               {"1,5", false, 0},  {"", false, 0},     {"inf", false, 0},    {"nan", false, 0},
               {"-", false, 0},    {".", false, 0},    {" 1", false, 0}};
  for (const auto& c : cases) {
    double v = 77;
    EXPECT_EQ(ParseDecimal(c.text, v), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : 77) << c.text;
  }
  EXPECT_EQ(FormatTwoDecimals(1.0), "1.00");
  EXPECT_EQ(FormatTwoDecimals(0.01), "0.01");
  EXPECT_EQ(FormatTwoDecimals(9.99), "9.99");
  // setlocale returns null and changes nothing where the locale is not installed. After a real
  // switch, later tests in this process need the decimal point back.
  if (previous) std::setlocale(LC_NUMERIC, "C");
}

TEST(EditRules, UpDownStepsTheTenthsAndKeepsTheHundredths) {
  EXPECT_EQ(TenthsPosition(1.25L), 12);
  // Only the tenths are replaced: 1.25 is 12 tenths plus 0.05, so position 13 gives 1.3 + 0.05.
  EXPECT_EQ(TenthsStepText(13, 1.25L), "1.35");
  EXPECT_EQ(TenthsStepText(11, 1.25L), "1.15");
  EXPECT_EQ(TenthsStepText(0, 0.01L), "0.01");  // 0.001 is below the limit
  EXPECT_EQ(TenthsStepText(0, 0.05L), "0.05");
  EXPECT_EQ(TenthsStepText(99, 9.99L), "9.99");
  // Position 100 would give 10.0 + 0.09 = 10.09, above the largest value.
  EXPECT_EQ(TenthsStepText(100, 9.99L), "9.99");  // limited
  // The single-precision gamma 1.15 is 1.1499999...: still shown as 1.25 one step up.
  EXPECT_EQ(TenthsPosition(static_cast<long double>(1.15f)), 11);
  // The remainder 0.0499999... is kept and the sum rounded; cutting it off would show 1.24.
  EXPECT_EQ(TenthsStepText(12, static_cast<long double>(1.15f)), "1.25");
}
