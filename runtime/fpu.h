// The x87 instructions the formula language is defined by, one function each.
//
// Every value is a long double, which GCC keeps in the x87 register stack;
// the constraints "t" and "u" name st(0) and st(1). The results are those of
// the instruction itself, in whatever rounding mode the control word holds
// (SetEvaluationMode sets the evaluation's mode).
#pragma once

#include <cstdint>

namespace qurve::fpu {

// Control words. FNINIT leaves 0x037F: all exceptions masked, 64-bit
// precision, round to nearest. Bits 10..11 select the rounding mode.
constexpr uint16_t kControlNearest = 0x037F;
constexpr uint16_t kControlDown = 0x077F;
constexpr uint16_t kControlUp = 0x0B7F;
constexpr uint16_t kControlTruncate = 0x0F7F;

// FNINIT: empty register stack, exceptions masked, round to nearest.
// Never inlined: no long double may be live in a register across it.
[[gnu::noinline]] inline void Fninit() { asm volatile("fninit" ::: "memory"); }

inline void Fldcw(uint16_t controlWord) { asm volatile("fldcw %0" : : "m"(controlWord) : "memory"); }

inline uint16_t Fnstcw() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

// Sets a control word for the lifetime of the object and restores the
// caller's word after. Arithmetic that depends on the mode belongs in an
// out-of-line function called inside the scope (or behind volatile
// accesses), so that the compiler cannot move it across the switch.
class ModeScope {
 public:
  explicit ModeScope(uint16_t controlWord) : saved_(Fnstcw()) { Fldcw(controlWord); }
  ~ModeScope() { Fldcw(saved_); }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  uint16_t saved_;
};

// FPREM: one partial-remainder step of a by b (truncating quotient).
inline long double Fprem(long double a, long double b) {
  long double r;
  asm("fprem" : "=t"(r) : "0"(a), "u"(b));
  return r;
}

// FYL2X: y * log2(x), one rounding.
inline long double Fyl2x(long double y, long double x) {
  long double r;
  asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}

// F2XM1: 2^x - 1, defined for x in [-1, 1].
inline long double F2xm1(long double x) {
  long double r;
  asm("f2xm1" : "=t"(r) : "0"(x));
  return r;
}

// FSCALE: x * 2^trunc(n); the truncation ignores the rounding mode.
inline long double Fscale(long double x, long double n) {
  long double r;
  asm("fscale" : "=t"(r) : "0"(x), "u"(n));
  return r;
}

// FSIN / FCOS: an argument of magnitude 2^63 or more is left unchanged.
inline long double Fsin(long double x) {
  long double r;
  asm("fsin" : "=t"(r) : "0"(x));
  return r;
}

inline long double Fcos(long double x) {
  long double r;
  asm("fcos" : "=t"(r) : "0"(x));
  return r;
}

// FPATAN: the arctangent of y / x, in the quadrant of (x, y).
inline long double Fpatan(long double y, long double x) {
  long double r;
  asm("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}

// FRNDINT: round to an integer in the current rounding mode.
inline long double Frndint(long double x) {
  long double r;
  asm("frndint" : "=t"(r) : "0"(x));
  return r;
}

inline long double Fsqrt(long double x) {
  long double r;
  asm("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

// The processor's constants; on the 387 and later they too are rounded by
// the rounding mode in force.
inline long double Fldl2e() {
  long double r;
  asm("fldl2e" : "=t"(r));
  return r;
}

inline long double Fldl2t() {
  long double r;
  asm("fldl2t" : "=t"(r));
  return r;
}

inline long double Fld1() {
  long double r;
  asm("fld1" : "=t"(r));
  return r;
}

// 2^y as (2^f - 1) + 1 scaled by 2^n, n = y rounded by the current mode.
// An infinite y gives not-a-number (inf - inf in the second step).
inline long double Pow2(long double y) {
  long double n = Frndint(y);
  long double f = y - n;
  long double m = F2xm1(f) + Fld1();
  return Fscale(Fld1(), n) * m;
}

// FLD / FSTP of the ten-byte format: exact, and always exactly ten bytes of
// memory (a long double object would be sixteen).
inline long double Fld80(const void* p) {
  long double v;
  asm("fldt %1" : "=t"(v) : "m"(*static_cast<const uint8_t(*)[10]>(p)));
  return v;
}

inline void Fstp80(void* p, long double v) {
  asm("fstpt %0" : "=m"(*static_cast<uint8_t(*)[10]>(p)) : "t"(v) : "st");
}

// FISTP to 32 bits: rounds by the current mode; not-a-number and values out
// of range give the integer indefinite, -2147483648.
inline int32_t Fistp32(long double x) {
  int32_t r;
  asm("fistpl %0" : "=m"(r) : "t"(x) : "st");
  return r;
}

// FISTP to 64 bits, same rules (indefinite is -2^63).
inline int64_t Fistp64(long double x) {
  int64_t r;
  asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
  return r;
}

// FSTP to the double format, rounded by the current mode (the native code's
// FST qword does the same); beyond its range a value becomes an infinity or
// the largest double, as the mode rounds.
inline double Fstp64(long double x) {
  double r;
  asm("fstpl %0" : "=m"(r) : "t"(x) : "st");
  return r;
}

// The sticky invalid-operation flag (IE) of the status word: raised by a
// conversion of a not-a-number, an infinity or a value out of range to an
// integer (FISTP), among others; cleared by FNINIT and Fnclex.
inline bool InvalidRaised() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=am"(sw));
  return (sw & 1) != 0;
}

// Clears the exception flags (FNCLEX); no value may be live across it in a
// way the compiler cannot see, which holds for an asm statement.
inline void Fnclex() { asm volatile("fnclex" ::: "memory"); }

// FILD of a 32-bit integer: exact.
inline long double Fild32(int32_t v) { return static_cast<long double>(v); }

// FPREM repeated until the reduction is complete (status bit C2 clear): the
// exact remainder of a by b with a truncated quotient, whatever the distance
// between the exponents. A single FPREM step stops after reducing the
// exponent by 63 at most and leaves a partial result. Operands that make
// FPREM invalid or trivial (not finite, zero divisor) take the single step,
// whose result is then final; the status bits are not trusted for them.
inline long double FpremComplete(long double a, long double b) {
  if (!__builtin_isfinite(a) || !__builtin_isfinite(b) || b == 0) return Fprem(a, b);
  long double r;
  asm("1:\n\t"
      "fprem\n\t"
      "fnstsw %%ax\n\t"
      "testw $0x400, %%ax\n\t"
      "jnz 1b"
      : "=t"(r)
      : "0"(a), "u"(b)
      : "ax", "cc");
  return r;
}

// The x87 packed-decimal form: bytes 0..8 hold 18 decimal digits, two per
// byte, least significant byte first and the less significant digit in the
// low four bits; byte 9 holds the sign in its top bit.
struct PackedBcd {
  uint8_t bytes[10];
};
static_assert(sizeof(PackedBcd) == 10);

// FBSTP: x rounded to an integer by the current mode, stored as packed
// decimal (the sign of a zero is kept). Not-a-number, infinities and values
// of 10^18 or more in magnitude store the packed-decimal indefinite, whose
// top bytes are 0xFF.
inline PackedBcd Fbstp(long double x) {
  PackedBcd bcd;
  asm("fbstp %0" : "=m"(bcd) : "t"(x) : "st");
  return bcd;
}

// FBLD: the exact value of an 18-digit packed decimal.
inline long double Fbld(const PackedBcd& bcd) {
  long double r;
  asm("fbld %1" : "=t"(r) : "m"(bcd));
  return r;
}

}  // namespace qurve::fpu
