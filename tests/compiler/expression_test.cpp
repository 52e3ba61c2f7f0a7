#include <gtest/gtest.h>

#include <string>

#include "compile_helper.h"
#include "tests/support/listing_case.h"

namespace qurve::testing {
namespace {

using ExpressionTest = CompilerTest;

using ExpressionListing = ListingTest;

TEST_P(ExpressionListing, CompilesToPostfixCode) { ExpectListing(); }

INSTANTIATE_TEST_SUITE_P(
    Expressions, ExpressionListing,
    ::testing::Values(
        ListingCase{"z = a * (b + c);", "load a; load b; load c; add; mul; store z; drop; end"},
        ListingCase{"z = sin(x) * 2 + cos(y)",
                    "load x; sin; load 2; mul; load y; cos; add; store z; drop; end"},
        ListingCase{"x += 2", "load x; load 2; add; store x; drop; end"},
        ListingCase{"x = y = 3", "load 3; store y; store x; drop; end"},
        // A unary minus negates the rest of its bracket, unless a bracket
        // follows it directly.
        ListingCase{"z = -x + y", "load x; load y; add; neg; store z; drop; end"},
        ListingCase{"z = -(x) + y", "load x; neg; load y; add; store z; drop; end"},
        ListingCase{"z = (-x) + y", "load x; neg; load y; add; store z; drop; end"},
        ListingCase{"z = (a + -(b) * c) * d",
                    "load a; load b; neg; load c; mul; add; load d; mul; store z; drop; end"},
        // The left side of an assignment is the one variable before it.
        ListingCase{"z = a + b = 3", "load a; load 3; store b; add; store z; drop; end"},
        ListingCase{"z = 2 ^ 3 ^ 2", "load 2; load 3; pow; load 2; pow; store z; drop; end"},
        ListingCase{"z = a < b && c || d",
                    "load a; load b; lt; load c; and; load d; or; store z; drop; end"},
        ListingCase{"z = a << 1 + b", "load a; load 1; shl; load b; add; store z; drop; end"},
        ListingCase{"z -= 1 - 2", "load z; load 1; load 2; sub; sub; store z; drop; end"},
        ListingCase{"z = xmid = 3", "load 3; store xmid; store z; drop; end"},
        ListingCase{"z = pi * e", "load pi; load e; mul; store z; drop; end"}));

// What the precedence rules mean for values.
struct ValueCase {
  const char* text;
  long double z;
};

class ExpressionValue : public CompilerTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ExpressionValue, RunsToTheExpectedValue) {
  std::string text = std::string("a = 2; b = 3; c = 5; d = 7; ") + GetParam().text;
  Compiled c(text);
  ASSERT_EQ(c.error(), kOk) << ErrorMessage(c.error()) << " at " << c.errorPos();
  ASSERT_EQ(c.Run(), kOk);
  EXPECT_EQ(c.variables().z.bytes[9] & 0x80, GetParam().z < 0 ? 0x80 : 0);
  EXPECT_EQ(ToLongDouble(c.variables().z), GetParam().z);
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, ExpressionValue,
    ::testing::Values(ValueCase{"z = -a + b", -5}, ValueCase{"z = (-a) + b", 1},
                      ValueCase{"z = -(a) + b", 1}, ValueCase{"z = -(b) * c", -15},
                      ValueCase{"z = (a + -(b) * c) * d", -91}, ValueCase{"z = -a ^ 2", -4},
                      ValueCase{"z = a + b = 3", 5}, ValueCase{"z = 2 ^ 3 ^ 2", 64},
                      ValueCase{"z = a * (b + c) - d / (a - 1)", 9}, ValueCase{"z = - - a", 2},
                      ValueCase{"z = abs(-a) + sqrt(4 * 4)", 6}, ValueCase{"z = a < b && b < c", 1},
                      ValueCase{"z = a > b || c == 5", 1}, ValueCase{"z = 7 % 2 + 5 >> 1", 3.5}));

TEST_F(ExpressionTest, AssignmentsChainAndStoreEveryTarget) {
  Compiled c("z = xmid = 3; y = x = 1 + 1;");
  ASSERT_EQ(c.error(), kOk);
  ASSERT_EQ(c.Run(), kOk);
  EXPECT_EQ(ToLongDouble(c.variables().z), 3);
  EXPECT_EQ(ToLongDouble(c.variables().xmid), 3);
  EXPECT_EQ(ToLongDouble(c.variables().x), 2);
  EXPECT_EQ(ToLongDouble(c.variables().y), 2);
}

class ExpressionError : public CompilerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ExpressionError, ReportsCodeAndPosition) {
  Compiled c(GetParam().text);
  EXPECT_EQ(c.error(), GetParam().code) << ErrorMessage(c.error());
  EXPECT_EQ(c.errorPos(), GetParam().pos);
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, ExpressionError,
    ::testing::Values(ErrorCase{"z = x = 1 = 2", 11, 10},  // just before the '=' after 1
                      ErrorCase{"z = (x) = 1", 11, 8}, ErrorCase{"z = p = 1", 11, 6},
                      ErrorCase{"z = x <<= 1 >>= 2", 11, 14},  // one less than the end of ">>="
                      ErrorCase{"z = xmid", 17, 9},            // the end of text looked at
                      ErrorCase{"z = xmid + 1", 17, 10}, ErrorCase{"z = xmid $", 17, 10},
                      ErrorCase{"z = sin x", 14, 9}, ErrorCase{"z = sin()", 9, 9},
                      ErrorCase{"z = sin(a, b)", 15, 10}, ErrorCase{"z = a b", 10, 7},
                      ErrorCase{"z = +x", 9, 5}, ErrorCase{"z = {", 9, 5},
                      ErrorCase{"z = if", 9, 6}, ErrorCase{"z = (a;", 15, 7},
                      ErrorCase{"z = 2 x;", 10, 7}, ErrorCase{"z = 1 +", 9, 8},
                      ErrorCase{"z = -", 9, 6}, ErrorCase{"z = a*-b", 1, 7},
                      ErrorCase{"z = (1))", 16, 8}));

// Brackets: a condition starts at level 0 and its nineteen nested brackets
// save the levels 0..126; the twentieth would save 133. The right side of
// an assignment starts one step higher.
TEST_F(ExpressionTest, BracketNestingLimit) {
  auto nested = [](const std::string& head, int depth, const std::string& tail) {
    return head + std::string(depth, '(') + "a" + std::string(depth, ')') + tail;
  };
  auto minuses = [](int count) {  // apart: "--" would be one operator run
    std::string text;
    for (int i = 0; i < count; ++i) text += "- ";
    return text;
  };
  struct Case {
    std::string text;
    int code;
  } cases[] = {
      {nested("if (", 19, ") z = 1;"), kOk},
      {nested("if (", 20, ") z = 1;"), kTooManyBrackets},
      {nested("z = ", 18, ";"), kOk},
      {nested("z = ", 19, ";"), kTooManyBrackets},
      {"if (" + minuses(19) + "a) z = 1;", kOk},
      {"if (" + minuses(20) + "a) z = 1;", kTooManyBrackets},
      {nested("if (sin", 19, ") z = 1;"), kOk},
      {nested("if (sin", 20, ") z = 1;"), kTooManyBrackets},
  };
  for (const Case& c : cases) {
    Compiled compiled(c.text);
    EXPECT_EQ(compiled.error(), c.code) << c.text;
  }
}

TEST_F(ExpressionTest, NestedBracketsAndMinusesStillComputeCorrectly) {
  // The minus raises the level of the innermost bracket once more.
  std::string text = "a = 2; z = " + std::string(17, '(') + "-a" + std::string(17, ')') + ";";
  Compiled c(text);
  ASSERT_EQ(c.error(), kOk);
  ASSERT_EQ(c.Run(), kOk);
  EXPECT_EQ(ToLongDouble(c.variables().z), -2);
}

// 169 entries of 6 bytes fit below the limit of a 1024-byte Conversion
// buffer; the 170th fails.
TEST_F(ExpressionTest, ConversionBufferCapacity) {
  auto expression = [](int entries) {
    // z, '=', then x (+ x)*: 2 + 1 + 2k entries; an odd count needs a
    // unary minus in front of the first x.
    int rest = entries - 2;
    std::string text = "z = ";
    if (rest % 2 == 0) {
      text += "-";
      --rest;
    }
    text += "x";
    for (int i = 1; i < rest; i += 2) text += " + x";
    return text + ";";
  };
  Sizes sizes;
  sizes.executableSize = 8192;
  Compiled fits(expression(169), sizes);
  EXPECT_EQ(fits.error(), kOk);
  Compiled overflows(expression(170), sizes);
  EXPECT_EQ(overflows.error(), kConversionOverflow);
  // The buffer is refilled for every expression: two of 169 entries fit.
  Compiled twice(expression(169) + expression(169), sizes);
  EXPECT_EQ(twice.error(), kOk);
}

}  // namespace
}  // namespace qurve::testing
