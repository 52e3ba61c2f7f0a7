// The arithmetic primitives, run through the executor in the evaluation's
// numeric mode (rounding toward minus infinity), with the Friendly syntax
// option off and on. Results are compared bit for bit where the language
// fixes them.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "config/settings.h"
#include "program_builder.h"
#include "runtime/operators.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve {
namespace {

using testing::ProgramBuilder;

Real80 R(long double v) { return FromLongDouble(v); }

// The default not-a-number of an invalid operation: sign set, exponent all
// ones, only the top two significand bits set.
const Real80 kNaN = MakeReal80(0xFFFF, 0xC000000000000000ull);
const Real80 kNegZero = MakeReal80(0x8000, 0);
const Real80 kMinusInf = MakeReal80(0xFFFF, 0x8000000000000000ull);
const long double kTwo70 = std::ldexp(1.0L, 70);

struct Outcome {
  int status;
  Real80 value;
};

std::string Hex(const Real80& r) {
  char text[40];
  std::snprintf(text, sizeof text, "%04X:%016llX", SignExponent(r),
                static_cast<unsigned long long>(Significand(r)));
  return text;
}

// Loads the operands, applies one primitive and stores the result, in the
// evaluation's numeric mode with the given Friendly syntax setting.
Outcome RunPrimitive(PrimitiveId op, std::initializer_list<Real80> operands, bool friendly) {
  ProgramBuilder b(1024, friendly);
  SlotRef result = b.SlotOf(MakeReal80(0x1234, 0x5678));  // sentinel
  for (const Real80& v : operands) b.Load(b.SlotOf(v));
  b.Op(op).Store(result).Op(kPrimDrop).End();
  int status = b.RunEvaluating(false);
  return {status, FromLongDouble(b.Value(result))};
}

struct Case {
  const char* text;
  PrimitiveId op;
  std::initializer_list<Real80> operands;
  bool friendly;
  int status;
  Real80 expected;  // ignored when status is an error
};

TEST(Primitives, ExactResultsAndErrors) {
  const Case cases[] = {
      // Division and the zero divisor.
      {"7 / 0", kPrimDiv, {R(7), R(0)}, false, kDivisionByZero, {}},
      {"7 / -0", kPrimDiv, {R(7), kNegZero}, false, kDivisionByZero, {}},
      {"7 / 0 friendly", kPrimDiv, {R(7), R(0)}, true, kOk, R(1)},
      {"0 / 0 friendly", kPrimDiv, {R(0), R(0)}, true, kOk, kNaN},
      {"1 / 4", kPrimDiv, {R(1), R(4)}, false, kOk, R(0.25)},
      // Remainder: divisor checked for zero before integer.
      {"7 % 0", kPrimMod, {R(7), R(0)}, false, kDivisionByZero, {}},
      {"7 % 2.5", kPrimMod, {R(7), R(2.5)}, false, kNonInteger, {}},
      {"7 % 2.5 friendly", kPrimMod, {R(7), R(2.5)}, true, kOk, R(2)},
      {"7.5 % 2", kPrimMod, {R(7.5), R(2)}, false, kOk, R(1.5)},
      {"7.5 % 2 friendly", kPrimMod, {R(7.5), R(2)}, true, kOk, R(1.5)},
      {"-7 % 2", kPrimMod, {R(-7), R(2)}, false, kOk, R(-1)},
      {"7 % -2", kPrimMod, {R(7), R(-2)}, false, kOk, R(1)},
      {"7 % 0 friendly", kPrimMod, {R(7), R(0)}, true, kOk, R(0)},
      {"-7 % 0 friendly", kPrimMod, {R(-7), R(0)}, true, kOk, kNegZero},
      {"7 % inf", kPrimMod, {R(7), R(INFINITY)}, false, kNonInteger, {}},
      // Quotients of 2^64 and more still give the true remainder.
      {"2^70 % 3", kPrimMod, {R(kTwo70), R(3)}, false, kOk, R(1)},
      {"-2^70 % 3", kPrimMod, {R(-kTwo70), R(3)}, false, kOk, R(-1)},
      // 2^3 = 1 (mod 7) and 16000 = 3 * 5333 + 1, so 2^16000 = 2 (mod 7).
      {"2^16000 % 7", kPrimMod, {R(std::ldexp(1.0L, 16000)), R(7)}, false, kOk, R(2)},
      // Power: the sign of the base is dropped.
      {"(-2) ^ 3", kPrimPow, {R(-2), R(3)}, false, kOk, R(8)},
      {"(-4) ^ 0.5", kPrimPow, {R(-4), R(0.5)}, false, kOk, R(2)},
      {"2 ^ -1", kPrimPow, {R(2), R(-1)}, false, kOk, R(0.5)},
      {"0 ^ 2", kPrimPow, {R(0), R(2)}, false, kOk, kNaN},
      {"0 ^ 0", kPrimPow, {R(0), R(0)}, false, kOk, kNaN},
      {"inf ^ 2", kPrimPow, {R(INFINITY), R(2)}, false, kOk, kNaN},
      // Shifts scale by 2^trunc(b) and do not round the result.
      {"5 >> 1", kPrimShr, {R(5), R(1)}, false, kOk, R(2.5)},
      {"8 >> -1", kPrimShr, {R(8), R(-1)}, false, kOk, R(16)},
      {"1 << 3.7", kPrimShl, {R(1), R(3.7L)}, false, kOk, R(8)},
      {"3 << 1.9", kPrimShl, {R(3), R(1.9L)}, false, kOk, R(6)},
      {"1 << -1", kPrimShl, {R(1), R(-1)}, false, kOk, R(0.5)},
      {"1 << -1.9", kPrimShl, {R(1), R(-1.9L)}, false, kOk, R(0.5)},
      // Subtraction to an exact zero gives negative zero in this mode.
      {"2 - 2", kPrimSub, {R(2), R(2)}, false, kOk, kNegZero},
      {"2 + -2", kPrimAdd, {R(2), R(-2)}, false, kOk, kNegZero},
      // Logical operators: 1.0 or positive zero.
      {"0 || 0", kPrimOr, {R(0), R(0)}, false, kOk, R(0)},
      {"-0 || 0", kPrimOr, {kNegZero, R(0)}, false, kOk, R(0)},
      {"0 || 5", kPrimOr, {R(0), R(5)}, false, kOk, R(1)},
      {"2 || 2", kPrimOr, {R(2), R(2)}, false, kOk, R(1)},
      {"NaN || 0", kPrimOr, {kNaN, R(0)}, false, kOk, R(1)},
      {"NaN || NaN", kPrimOr, {kNaN, kNaN}, false, kOk, R(1)},
      {"1 && 1", kPrimAnd, {R(1), R(1)}, false, kOk, R(1)},
      {"1 && 0", kPrimAnd, {R(1), R(0)}, false, kOk, R(0)},
      {"0 && 0", kPrimAnd, {R(0), R(0)}, false, kOk, R(0)},
      {"2 && 3", kPrimAnd, {R(2), R(3)}, false, kOk, R(0)},
      {"2 && 2", kPrimAnd, {R(2), R(2)}, false, kOk, R(1)},
      {"NaN && NaN", kPrimAnd, {kNaN, kNaN}, false, kOk, R(0)},
      // Unary minus and abs work on the sign bit alone.
      {"-(0)", kPrimNeg, {R(0)}, false, kOk, kNegZero},
      {"abs(-0)", kPrimAbs, {kNegZero}, false, kOk, R(0)},
      {"abs(-3)", kPrimAbs, {R(-3)}, false, kOk, R(3)},
      // Square root and logarithms: the sign bit decides what is negative.
      {"sqrt(-4)", kPrimSqrt, {R(-4)}, false, kNegativeValue, {}},
      {"sqrt(-4) friendly", kPrimSqrt, {R(-4)}, true, kOk, R(2)},
      {"sqrt(-0)", kPrimSqrt, {kNegZero}, false, kNegativeValue, {}},
      {"sqrt(-0) friendly", kPrimSqrt, {kNegZero}, true, kOk, R(0)},
      {"sqrt(unassigned)", kPrimSqrt, {UnassignedReal80()}, false, kNegativeValue, {}},
      {"sqrt(9)", kPrimSqrt, {R(9)}, false, kOk, R(3)},
      {"log(0)", kPrimLog, {R(0)}, false, kOk, kMinusInf},
      {"log(-0) friendly", kPrimLog, {kNegZero}, true, kOk, kMinusInf},
      {"log(8)", kPrimLog, {R(8)}, false, kOk, R(3)},
      {"log(-8)", kPrimLog, {R(-8)}, false, kNegativeValue, {}},
      {"log(-8) friendly", kPrimLog, {R(-8)}, true, kOk, R(3)},
      {"ln(-inf)", kPrimLn, {R(-INFINITY)}, false, kNegativeValue, {}},
      {"lg(-1)", kPrimLg, {R(-1)}, false, kNegativeValue, {}},
      // frac: v - floor(v); an integer gives negative zero.
      {"frac(2.75)", kPrimFrac, {R(2.75)}, false, kOk, R(0.75)},
      {"frac(-2.75)", kPrimFrac, {R(-2.75)}, false, kOk, R(0.25)},
      {"frac(-0.25)", kPrimFrac, {R(-0.25)}, false, kOk, R(0.75)},
      {"frac(2)", kPrimFrac, {R(2)}, false, kOk, kNegZero},
      {"frac(inf)", kPrimFrac, {R(INFINITY)}, false, kOk, kNaN},
      // Functions at the edges of their range.
      {"sin(2^70)", kPrimSin, {R(kTwo70)}, false, kOk, R(kTwo70)},
      {"cos(2^70)", kPrimCos, {R(kTwo70)}, false, kOk, R(kTwo70)},
      {"sin(inf)", kPrimSin, {R(INFINITY)}, false, kOk, kNaN},
      {"sin(0)", kPrimSin, {R(0)}, false, kOk, R(0)},
      {"cos(0)", kPrimCos, {R(0)}, false, kOk, R(1)},
      {"atan(0)", kPrimAtan, {R(0)}, false, kOk, R(0)},
      {"exp(0)", kPrimExp, {R(0)}, false, kOk, R(1)},
      {"exp(inf)", kPrimExp, {R(INFINITY)}, false, kOk, kNaN},
      {"exp(-inf)", kPrimExp, {R(-INFINITY)}, false, kOk, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome out = RunPrimitive(c.op, c.operands, c.friendly);
    ASSERT_EQ(out.status, c.status);
    if (c.status == kOk) {
      EXPECT_EQ(Hex(out.value), Hex(c.expected));
    }
  }
}

// Comparisons push 1.0 or +0; with a not-a-number operand the pair is
// unordered, so <, >, == give 0 and <=, >=, != give 1. Zeros of both signs
// are equal.
TEST(Primitives, ComparisonsIncludingUnordered) {
  struct Row {
    Real80 a, b;
    int lt, gt, eq, le, ge, ne;
  };
  const Row rows[] = {
      {R(1), R(2), 1, 0, 0, 1, 0, 1},
      {R(2), R(1), 0, 1, 0, 0, 1, 1},
      {R(2), R(2), 0, 0, 1, 1, 1, 0},
      {kNegZero, R(0), 0, 0, 1, 1, 1, 0},
      {kNaN, R(1), 0, 0, 0, 1, 1, 1},
      {R(1), kNaN, 0, 0, 0, 1, 1, 1},
      {UnassignedReal80(), UnassignedReal80(), 0, 0, 0, 1, 1, 1},
  };
  const PrimitiveId ops[] = {kPrimLt, kPrimGt, kPrimEq, kPrimLe, kPrimGe, kPrimNe};
  for (const Row& row : rows) {
    const int want[] = {row.lt, row.gt, row.eq, row.le, row.ge, row.ne};
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(Hex(row.a) + " " + kPrimitiveInfo[ops[i]].listing + " " + Hex(row.b));
      Outcome out = RunPrimitive(ops[i], {row.a, row.b}, false);
      ASSERT_EQ(out.status, kOk);
      EXPECT_EQ(Hex(out.value), Hex(R(want[i])));
    }
  }
}

// Results defined only up to the roundings of the processor's constants.
TEST(Primitives, LogarithmsAndPowersWithinTheirRoundings) {
  const long double e = ToLongDouble(constantTable[kE]);
  const long double ulp1 = std::ldexp(1.0L, -63);
  Outcome lg = RunPrimitive(kPrimLg, {R(1000)}, false);
  EXPECT_NEAR(static_cast<double>(ToLongDouble(lg.value) - 3), 0.0, 2 * 2 * ulp1);
  Outcome ln = RunPrimitive(kPrimLn, {R(e)}, false);
  EXPECT_NEAR(static_cast<double>(ToLongDouble(ln.value) - 1), 0.0, 2 * ulp1);
  // (-3) ^ 2 may fall just short of 9 but is never -9 or an error.
  Outcome pow = RunPrimitive(kPrimPow, {R(-3), R(2)}, false);
  ASSERT_EQ(pow.status, kOk);
  EXPECT_LE(ToLongDouble(pow.value), 9.0L);
  EXPECT_GE(ToLongDouble(pow.value), 9.0L - 8 * 8 * ulp1);
  Outcome exp1 = RunPrimitive(kPrimExp, {R(1)}, false);
  EXPECT_NEAR(static_cast<double>(ToLongDouble(exp1.value) - e), 0.0, 4 * 2 * ulp1);
  Outcome atan = RunPrimitive(kPrimAtan, {R(INFINITY)}, false);
  EXPECT_NEAR(static_cast<double>(ToLongDouble(atan.value) * 2 - ToLongDouble(constantTable[kPi])),
              0.0, 4 * ulp1);
}

// Pow2 outside an evaluation works in the mode in force (here round to
// nearest, where the split leaves f in [-1, 1]).
TEST(Primitives, Pow2) {
  ResetNumericMode();
  for (int n : {-16382, -3, 0, 1, 10, 16383})
    EXPECT_EQ(Hex(R(fpu::Pow2(n))), Hex(R(std::ldexp(1.0L, n)))) << n;
  EXPECT_NEAR(static_cast<double>(fpu::Pow2(0.5L) - std::sqrt(2.0L)), 0.0, 1e-18);
  EXPECT_NEAR(static_cast<double>(fpu::Pow2(-0.5L) - 1 / std::sqrt(2.0L)), 0.0, 1e-18);
  EXPECT_TRUE(std::isnan(fpu::Pow2(INFINITY)));
  EXPECT_TRUE(std::isnan(fpu::Pow2(-INFINITY)));
  EXPECT_TRUE(std::isinf(fpu::Pow2(20000)));
}

// Each constant is the mathematical value rounded to the nearest Real80; the
// processor's own constants in round-to-nearest mode agree where it has one.
TEST(Primitives, ConstantTableBits) {
  struct Row {
    ConstantIndex index;
    uint16_t signExponent;
    uint64_t significand;
  };
  const Row rows[] = {
      {kPi, 0x4000, 0xC90FDAA22168C235ull},  {kE, 0x4000, 0xADF85458A2BB4A9Bull},
      {kL2t, 0x4000, 0xD49A784BCD1B8AFEull}, {kL2e, 0x3FFF, 0xB8AA3B295C17F0BCull},
      {kLn2, 0x3FFE, 0xB17217F7D1CF79ACull}, {kLg2, 0x3FFD, 0x9A209A84FBCFF799ull},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Hex(constantTable[row.index]), Hex(MakeReal80(row.signExponent, row.significand)))
        << row.index;
  }
  ResetNumericMode();
  EXPECT_EQ(Hex(R(fpu::Fldl2t())), Hex(constantTable[kL2t]));
  EXPECT_EQ(Hex(R(fpu::Fldl2e())), Hex(constantTable[kL2e]));
}

}  // namespace
}  // namespace qurve
