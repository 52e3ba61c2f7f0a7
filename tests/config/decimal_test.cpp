// Decimal text of the Defaults page's real-valued fields.
#include "config/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/fpu.h"

namespace qurve {
namespace {

Real80 R(long double v) { return FromLongDouble(v); }

std::string Format(long double v) { return FormatDecimal(R(v)).c_str(); }

TEST(FormatDecimal, IntegersAndSignedZeros) {
  const struct {
    long double value;
    const char* text;
  } cases[] = {
      {20, "20"},
      {-10, "-10"},
      {0, "0"},
      {-0.0L, "-0"},
      {1, "1"},
      {-2147483648.0L, "-2147483648"},
      {999999999999999999.0L, "999999999999999999"},
      {-999999999999999999.0L, "-999999999999999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.value), c.text) << static_cast<double>(c.value);
}

// Every step truncates, so short fractions that are not binary show as runs
// of nines; the leading zeros of small fractions are kept; and the digit
// budget is 19 for a non-negative value, 18 for a negative one.
TEST(FormatDecimal, FractionsAndTheDigitBudget) {
  // 10^n comes out a little below the exact power in truncation, so even
  // binary fractions end in a run of nines.
  EXPECT_EQ(Format(0.5L), "0.499999999999999998");
  EXPECT_EQ(Format(-0.5L), "-0.49999999999999999");
  EXPECT_EQ(Format(2.75L), "2.749999999999999998");
  EXPECT_EQ(Format(1.0L / 128).rfind("0.0078", 0), 0u) << Format(1.0L / 128);
  const std::string twentieth = Format(0.05L);
  EXPECT_TRUE(twentieth.rfind("0.04", 0) == 0 || twentieth.rfind("0.05", 0) == 0) << twentieth;
  EXPECT_EQ(Format(-0.25L).rfind("-0.2", 0), 0u) << Format(-0.25L);
  const std::string tenth = Format(0.1L);
  EXPECT_EQ(tenth.size(), 20u) << tenth;  // "0." and 18 fraction digits
  EXPECT_EQ(tenth.rfind("0.099999999", 0), 0u) << tenth;
  // 18 integer digits leave one fraction digit, or none after a "-".
  EXPECT_EQ(Format(100000000000000000.5L), "100000000000000000.4");
  EXPECT_EQ(Format(-100000000000000000.5L), "-100000000000000000");
  for (long double v : {0.1L, -0.3L, 1.0L / 3, 123456.789L, -9.99L}) {
    EXPECT_LE(std::strlen(FormatDecimal(R(v)).c_str()), 20u);
  }
}

TEST(FormatDecimal, ValuesOutsideTheDomainGiveTextThatDoesNotParse) {
  const long double tooLarge = 1e18L;
  for (long double v : {tooLarge, -tooLarge, 1e300L, (long double)INFINITY, -(long double)INFINITY,
                        (long double)NAN}) {
    const std::string text = Format(v);
    Real80 parsed = R(42);
    EXPECT_FALSE(ParseDecimalItem(text, &parsed)) << text;
  }
}

TEST(FormatDecimal, LeavesTheCallersRoundingMode) {
  fpu::Fldcw(fpu::kControlDown);
  FormatDecimal(R(0.1L));
  Real80 v;
  ParseDecimalItem("0.1", &v);
  EXPECT_EQ(fpu::Fnstcw(), fpu::kControlDown);
  fpu::Fninit();
}

TEST(ParseDecimalItem, AcceptedForms) {
  const struct {
    const char* text;
    long double value;
  } cases[] = {
      {"12", 12},     {"12.", 12},  {"12.50", 12.5},
      {"-0.5", -0.5}, {"007", 7},   {"0", 0},
      {"-10", -10},   {"1.5", 1.5}, {"999999999999999999", 999999999999999999.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Real80 v = R(42);
    ASSERT_TRUE(ParseDecimalItem(c.text, &v));
    EXPECT_EQ(ToLongDouble(v), c.value);
  }
}

TEST(ParseDecimalItem, RejectedFormsLeaveTheValue) {
  for (const char* text : {"", "-", ".5", "-.5", "1e3", "+1", " 1", "1 ", "1.2.3", "1.5x", "--1",
                           "1234567890123456789", "0x10", "1,5"}) {
    SCOPED_TRACE(text);
    Real80 v = R(42);
    EXPECT_FALSE(ParseDecimalItem(text, &v));
    EXPECT_EQ(ToLongDouble(v), 42.0L);
  }
}

TEST(ParseDecimalItem, NegativeZeroRoundTrips) {
  Real80 v = R(42);
  ASSERT_TRUE(ParseDecimalItem("-0", &v));
  EXPECT_TRUE(SameBits(v, R(-0.0L)));
  EXPECT_STREQ(FormatDecimal(v).c_str(), "-0");
}

// Only the first 19 characters are read: a 20-character text written by the
// formatter comes back without its last digit, and a longer text that is
// valid in its first 19 characters parses.
TEST(ParseDecimalItem, ReadsNineteenCharacters) {
  const std::string tenth = Format(0.1L);
  ASSERT_EQ(tenth.size(), 20u);
  Real80 full, cut;
  ASSERT_TRUE(ParseDecimalItem(tenth, &full));
  ASSERT_TRUE(ParseDecimalItem(tenth.substr(0, 19), &cut));
  EXPECT_TRUE(SameBits(full, cut));
  EXPECT_LE(std::fabs(ToLongDouble(full) - 0.1L), 2e-17L);
  Real80 v;
  ASSERT_TRUE(ParseDecimalItem("1234567890.12345678x", &v));  // 'x' is the 20th character
  EXPECT_NEAR(static_cast<double>(ToLongDouble(v)), 1234567890.12345678, 1e-6);
}

// Formatting and parsing back lands within a couple of units of the last
// digit that is read (the 19th character).
TEST(ParseDecimalItem, FormatThenParseIsCloseToTheValue) {
  for (long double v : {0.1L, -0.3L, 1.0L / 3, 123456.789L, -9.99L, 20.0L, 1e-5L, 0.0078125L}) {
    const std::string text = Format(v);
    const std::string read = text.substr(0, kDecimalReadLimit);
    const size_t point = read.find('.');
    const int fractionDigits = point == std::string::npos ? 0 : int(read.size() - point - 1);
    Real80 back;
    ASSERT_TRUE(ParseDecimalItem(text, &back)) << text;
    EXPECT_LE(std::fabs(ToLongDouble(back) - v), 2 * std::pow(10.0L, -fractionDigits)) << text;
  }
}

TEST(ParseDigits, ExactUpToEighteenDigits) {
  long double v = -1;
  ASSERT_TRUE(ParseDigits("123456789012345678", 18, &v));
  EXPECT_EQ(v, 123456789012345678.0L);
  ASSERT_TRUE(ParseDigits("0000000000000000005", 18, &v));  // count limits the digits read
  EXPECT_EQ(v, 0.0L);
  v = -1;
  EXPECT_FALSE(ParseDigits("1234567890123456789", 19, &v));
  EXPECT_FALSE(ParseDigits("12a", 3, &v));
  EXPECT_FALSE(ParseDigits("", 0, &v));
  EXPECT_EQ(v, -1.0L);
}

TEST(PowerOfTen, CloseToTheExactPower) {
  fpu::Fninit();
  long double exact = 1;
  for (int n = 0; n <= 18; ++n) {
    EXPECT_LE(std::fabs(PowerOfTen(n) - exact), exact * 1e-17L) << n;
    exact *= 10;
  }
  EXPECT_EQ(PowerOfTen(0), 1.0L);
}

TEST(FixedPointFromDecimal, TimesOneTwentyEightRoundedToNearestEven) {
  const struct {
    const char* text;
    int32_t fixed;
  } cases[] = {
      {"1.5", 192},
      {"0.0039", 0},
      {"0.004", 1},
      {"-0.004", -1},
      {"20", 2560},
      {"16777215.9921875", 2147483647},
      {"16777216", INT32_MIN},
      {"-16777216", INT32_MIN},
      {"100000000000000000", INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Real80 v;
    ASSERT_TRUE(ParseDecimalItem(c.text, &v));
    EXPECT_EQ(FixedPointFromDecimal(v), c.fixed);
  }
  // Exact halves go to the even neighbour.
  EXPECT_EQ(FixedPointFromDecimal(R(0.5L / 128)), 0);
  EXPECT_EQ(FixedPointFromDecimal(R(1.5L / 128)), 2);
  EXPECT_EQ(FixedPointFromDecimal(R(-1.5L / 128)), -2);
  EXPECT_EQ(FixedPointFromDecimal(R(2.5L / 128)), 2);
  EXPECT_EQ(FixedPointFromDecimal(R(NAN)), INT32_MIN);
}

// Every fixed-point setting shows exactly and reads back to itself.
TEST(FixedPointFromDecimal, FixedPointTextRoundTrips) {
  for (int32_t fixed : {0, 1, -1, 192, 2560, -1280, 12345, INT32_MAX, INT32_MIN + 1}) {
    const std::string text = FormatFixedPoint(fixed).c_str();
    Real80 v;
    ASSERT_TRUE(ParseDecimalItem(text, &v)) << text;
    EXPECT_EQ(FixedPointFromDecimal(v), fixed) << text;
  }
  EXPECT_STREQ(FormatFixedPoint(2560).c_str(), "20");
  EXPECT_STREQ(FormatFixedPoint(-1280).c_str(), "-10");
  EXPECT_STREQ(FormatFixedPoint(192).c_str(), "1.499999999999999998");
}

}  // namespace
}  // namespace qurve
