#include "runtime/native/arithmetic.h"

#include "runtime/fpu.h"
#include "runtime/native/analysis.h"
#include "runtime/operators.h"
#include "runtime/status.h"

namespace qurve::native {

namespace {

template <int (*Op)(long double&, long double, bool)>
int BinaryHelper(uint8_t* sp, bool friendly) {
  long double b = fpu::Fld80(sp - kEntry), a = fpu::Fld80(sp - 2 * kEntry);
  if (int e = Op(a, b, friendly); e != kOk) return e;
  fpu::Fstp80(sp - 2 * kEntry, a);
  return kOk;
}

template <int (*Op)(long double&, bool)>
int UnaryHelper(uint8_t* sp, bool friendly) {
  long double v = fpu::Fld80(sp - kEntry);
  if (int e = Op(v, friendly); e != kOk) return e;
  fpu::Fstp80(sp - kEntry, v);
  return kOk;
}

#define QURVE_HELPER_kBinary(name) BinaryHelper<Op##name>
#define QURVE_HELPER_kUnary(name) UnaryHelper<Op##name>
#define QURVE_HELPER_kControl(name) nullptr
#define QURVE_HELPER_kSlotOperand(name) nullptr
#define QURVE_HELPER_kTargetOperand(name) nullptr
#define QURVE_HELPER(name, kind, ...) QURVE_HELPER_##kind(name),
constexpr Helper kHelpers[kPrimitiveCount] = {nullptr, QURVE_PRIMITIVES(QURVE_HELPER)};
#undef QURVE_HELPER

}  // namespace

Helper HelperOf(Cell prim) { return kHelpers[prim]; }

// The arithmetic done in registers: the same x87 instruction the
// interpreter's Op routine executes.
void EmitInlineArithmetic(CodeBuffer* c, Cell prim) {
  switch (prim) {
    case kPrimAdd:
      return Faddp(c);  // st(1) = a + b
    case kPrimSub:
      return Fsubp(c);  // st(1) = a - b
    case kPrimMul:
      return Fmulp(c);
    case kPrimNeg:
      return Fchs(c);
    case kPrimAbs:
      return Fabs(c);
    case kPrimSin:
      return Fsin(c);
    case kPrimCos:
      return Fcos(c);
    case kPrimAtan:  // atan(v / 1)
      Fld1(c);
      return Fpatan(c);
    case kPrimFrac:  // v - frndint(v)
      Fld(c, 0);
      Frndint(c);
      return Fsubp(c);
    default:
      return;
  }
}

// The jump taken when the divisor on top may be zero, with no register
// besides: FST of it as a double into the frame (p's place, free but around
// routine calls), and the bits under the sign. A zero stays a zero; a value
// too small for a double becomes one too and takes the way of a zero, where
// the interpreter's routine decides exactly. The status flags FST may raise
// are masked and read by nothing.
size_t EmitZeroDivisorTest(CodeBuffer* c, Mem scratch) {
  FstQword(c, scratch);
  MovQwordFrom(c, kRax, scratch);
  ShlImm8(c, kRax, 1);
  return Jcc(c, kEqual);
}

bool IsRelation(Cell c) { return c >= kPrimLt && c <= kPrimNe; }

// Compares the two operands and pops both; returns the condition of the
// flags that holds exactly when the relation does. FUCOMIP compares st(0)
// with st(1): with b on top, "above" is b > a. Equality and its negation
// want two flags, combined in al (whose flags then tell).
Cond EmitRelationFlags(CodeBuffer* c, Cell prim) {
  if (prim == kPrimGt || prim == kPrimLe) Fxch(c);  // compare a with b instead
  Fucomip(c, 1);
  Fstp(c, 0);
  switch (prim) {
    case kPrimLt:
    case kPrimGt:
      return kAbove;
    case kPrimLe:
    case kPrimGe:
      return kBelowEqual;  // also unordered
    case kPrimEq:          // equal and ordered
      SetAl(c, kEqual);
      SetCl(c, kNoParity);
      AndAlCl(c);
      return kNotEqual;
    default:  // not equal or unordered
      SetAl(c, kNotEqual);
      SetCl(c, kParity);
      OrAlCl(c);
      return kNotEqual;
  }
}

// The truth test of the conditional jumps: false only for all ten bytes zero,
// which FXAM reports as class zero (C3) with the sign (C1) clear. Returns
// the condition that holds for a true value.
Cond EmitTruth(CodeBuffer* c) {
  Fxam(c);
  FnstswAx(c);
  AndAh(c, 0x47);
  CmpAh(c, 0x40);
  Fstp(c, 0);
  return kNotEqual;
}
}  // namespace qurve::native
