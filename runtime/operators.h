// The arithmetic of the formula language: one small function per primitive.
//
// Binary operators take the left operand a (pushed first) by reference and
// leave the result in it; unary ones work on v in place. `friendly` is the
// Friendly syntax option of the run, which relaxes three checks. Each returns kOk or
// an execution error code, in which case the executor pushes nothing. The
// results are those of the x87 instructions in the rounding mode in force;
// during an evaluation that is toward minus infinity (SetEvaluationMode).
#pragma once

#include "runtime/fpu.h"
#include "runtime/status.h"

namespace qurve {

// The three run-time checks, each relaxed by the Friendly syntax option.

// log, ln, lg, sqrt: the sign bit alone decides, so -0, -inf and a NaN with
// its sign set (a never-assigned variable) are negative.
inline int CheckNegative(long double& v, bool friendly) {
  if (friendly) {
    v = __builtin_fabsl(v);
    return kOk;
  }
  return __builtin_signbit(v) ? kNegativeValue : kOk;
}

// / and %: a zero divisor is an error, or in friendly mode the dividend
// itself (so a / 0 becomes a / a).
inline int CheckDivisor(long double a, long double& b, bool friendly) {
  if (b != 0) return kOk;
  if (!friendly) return kDivisionByZero;
  b = a;
  return kOk;
}

// %: the divisor must be an integer (b - floor(b) exactly zero).
inline int CheckInteger(long double b, bool friendly) {
  if (friendly) return kOk;
  return (b - fpu::Frndint(b) != 0) ? kNonInteger : kOk;
}

inline long double Truth(bool holds) { return holds ? 1.0L : 0.0L; }

inline int OpAdd(long double& a, long double b, bool) {
  a = a + b;
  return kOk;
}
inline int OpSub(long double& a, long double b, bool) {
  a = a - b;
  return kOk;
}
inline int OpMul(long double& a, long double b, bool) {
  a = a * b;
  return kOk;
}

inline int OpDiv(long double& a, long double b, bool friendly) {
  if (int e = CheckDivisor(a, b, friendly); e != kOk) return e;
  a = a / b;
  return kOk;
}

// The remainder with the quotient truncated toward zero: the sign of a and a
// magnitude below |b|. FPREM is repeated until complete, so the remainder is
// exact even when the quotient reaches 2^64 or more (one step alone would
// leave a partial result there).
inline int OpMod(long double& a, long double b, bool friendly) {
  if (int e = CheckDivisor(a, b, friendly); e != kOk) return e;
  if (int e = CheckInteger(b, friendly); e != kOk) return e;
  a = fpu::FpremComplete(a, b);
  return kOk;
}

// |a| ^ b: the sign of the base is dropped, (-2) ^ 3 is 8.
inline int OpPow(long double& a, long double b, bool) {
  a = fpu::Pow2(fpu::Fyl2x(b, __builtin_fabsl(a)));
  return kOk;
}

// Scaling by 2^trunc(b); the result is not rounded to an integer.
inline int OpShl(long double& a, long double b, bool) {
  a = fpu::Fscale(a, b);
  return kOk;
}
inline int OpShr(long double& a, long double b, bool) {
  a = fpu::Fscale(a, -b);
  return kOk;
}

// Comparisons are IEEE: with a NaN operand <, >, == are false and their
// negations <=, >=, != are true.
inline int OpLt(long double& a, long double b, bool) {
  a = Truth(a < b);
  return kOk;
}
inline int OpGt(long double& a, long double b, bool) {
  a = Truth(a > b);
  return kOk;
}
inline int OpEq(long double& a, long double b, bool) {
  a = Truth(a == b);
  return kOk;
}
inline int OpLe(long double& a, long double b, bool) {
  a = Truth(!(a > b));
  return kOk;
}
inline int OpGe(long double& a, long double b, bool) {
  a = Truth(!(a < b));
  return kOk;
}
inline int OpNe(long double& a, long double b, bool) {
  a = Truth(!(a == b));
  return kOk;
}

// && compares its operands: equal and non-zero gives 1, anything else 0
// (so 2 && 3 is 0). || gives 0 only when both are zero of either sign.
inline int OpAnd(long double& a, long double b, bool) {
  a = Truth(a == b && a != 0);
  return kOk;
}
inline int OpOr(long double& a, long double b, bool) {
  a = Truth(!(a == b) || a != 0);
  return kOk;
}

inline int OpNeg(long double& v, bool) {
  v = -v;
  return kOk;
}
inline int OpAbs(long double& v, bool) {
  v = __builtin_fabsl(v);
  return kOk;
}
inline int OpSin(long double& v, bool) {
  v = fpu::Fsin(v);
  return kOk;
}
inline int OpCos(long double& v, bool) {
  v = fpu::Fcos(v);
  return kOk;
}
inline int OpAtan(long double& v, bool) {
  v = fpu::Fpatan(v, fpu::Fld1());
  return kOk;
}

inline int OpLog(long double& v, bool friendly) {
  if (int e = CheckNegative(v, friendly); e != kOk) return e;
  v = fpu::Fyl2x(fpu::Fld1(), v);
  return kOk;
}

inline int OpLn(long double& v, bool friendly) {
  if (int e = CheckNegative(v, friendly); e != kOk) return e;
  v = fpu::Fyl2x(fpu::Fld1(), v) / fpu::Fldl2e();
  return kOk;
}

inline int OpLg(long double& v, bool friendly) {
  if (int e = CheckNegative(v, friendly); e != kOk) return e;
  v = fpu::Fyl2x(fpu::Fld1(), v) / fpu::Fldl2t();
  return kOk;
}

inline int OpSqrt(long double& v, bool friendly) {
  if (int e = CheckNegative(v, friendly); e != kOk) return e;
  v = fpu::Fsqrt(v);
  return kOk;
}

// v - floor(v) in the evaluation's mode: in [0, 1), -0 for an integer.
inline int OpFrac(long double& v, bool) {
  v = v - fpu::Frndint(v);
  return kOk;
}

inline int OpExp(long double& v, bool) {
  v = fpu::Pow2(v * fpu::Fldl2e());
  return kOk;
}

// The numeric environment of an evaluation: the FNINIT state, then rounding
// toward minus infinity. ResetNumericMode is FNINIT alone (round to nearest).
void SetEvaluationMode();
void ResetNumericMode();

}  // namespace qurve
