// Decimal text of the real-valued fields of the Defaults page.
//
// Values go to text and back through the FPU's packed-decimal store and load,
// 18 decimal digits being the unit of exactness. The text form is an optional
// "-", one or more digits, and optionally "." followed by digits: no "+", no
// blanks, no exponent, no separators.
//
// Both directions set the FPU rounding mode they need and restore the
// caller's control word before they return.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/real80.h"

namespace qurve {

// Up to 20 characters of text and the terminating zero: what FormatDecimal
// returns, and what ParseDecimalItem reads its text into (a buffer of its
// own per call, so both may run on any thread at once).
constexpr int kDecimalTextSize = 21;
struct DecimalTextBuffer {
  char text[kDecimalTextSize];
  const char* c_str() const { return text; }
};

// The most characters ParseDecimalItem reads: a longer text is cut to its
// first 19, as a 20-byte read of an edit field (19 characters and the zero)
// would cut it.
constexpr int kDecimalReadLimit = 19;

// The most digits of an integer or a fraction: the packed-decimal format.
constexpr int kMaxDecimalDigits = 18;

// Returns value as plain decimal text.
// The integer part is truncated to its digits (a negative zero keeps its
// sign: "-0"), the fraction is truncated to the digits left of a budget of
// 19 digits and sign, and trailing zeros and a bare "." are dropped. So 20
// gives "20", -10 "-10", 0 "0", and a short decimal fraction may show as a
// run of nines ("0.049999..."), because every step truncates.
// The domain is an integer part of at most 18 digits; a value outside it
// gives a text that does not parse back ("NaN", "Infinity", "-Infinity" or
// "Out of range"), never digits that stand for another value.
DecimalTextBuffer FormatDecimal(const Real80& value);

// FormatDecimal of a fixed-point setting (value x 128) as the number it
// stands for; exact, since every int32 / 128 is within the domain.
DecimalTextBuffer FormatFixedPoint(int32_t fixed);

// Reads the first 19 characters of text (up to a zero byte) into a
// DecimalTextBuffer and parses them in round-to-nearest: at least one integer
// digit, at most 18 integer and 18 fraction digits. "12", "12.", "12.50",
// "-0.5" and "007" parse, "-0" to negative zero; "", "-", ".5", "1e3", "+1",
// " 1" and "1.2.3" do not. Returns true and sets *value, or returns false
// and leaves *value untouched.
bool ParseDecimalItem(std::string_view text, Real80* value);

// The exact integer value of 1..18 decimal digits; false (and *value
// untouched) on more than 18 digits, on none, or on a character outside
// "0".."9".
bool ParseDigits(const char* digits, int count, long double* value);

// 10^n as 2^(n x log2 10) in the caller's rounding mode, with the FPU's own
// log2 10 as loaded in that mode: close to, not always exactly, 10^n.
long double PowerOfTen(int n);

// A decimal setting as fixed point: value x 128 rounded to the nearest
// integer, ties to even (0.0039 gives 0, 0.004 gives 1). A product outside
// the int32 range, or not-a-number, gives INT32_MIN.
int32_t FixedPointFromDecimal(const Real80& value);

}  // namespace qurve
