#include "config/decimal.h"

#include <cstring>

#include "runtime/fpu.h"

namespace qurve {

namespace {

// Digits and sign of a number in the text: 19 in all, so that with the "."
// the text has at most 20 characters.
constexpr int kDigitBudget = 19;

// The smallest integer part outside the formatter's domain, 10^18: the
// packed-decimal store holds 18 digits.
constexpr long double kFirstUnformattable = 1000000000000000000.0L;

// The arithmetic that depends on the rounding mode runs in the out-of-line
// workers below, each called inside an fpu::ModeScope.

// Digit k (0 = least significant) of a packed decimal.
int BcdDigit(const fpu::PackedBcd& bcd, int k) {
  uint8_t pair = bcd.bytes[k / 2];
  return (k % 2 == 0) ? (pair & 0x0F) : (pair >> 4);
}

bool BcdNegative(const fpu::PackedBcd& bcd) { return (bcd.bytes[9] & 0x80) != 0; }

// Writes the digits of an integer without leading zeros ("0" for zero) and
// returns the position after them.
char* WriteIntegerDigits(const fpu::PackedBcd& bcd, char* out) {
  int top = kMaxDecimalDigits - 1;
  while (top > 0 && BcdDigit(bcd, top) == 0) --top;
  for (int k = top; k >= 0; --k) *out++ = static_cast<char>('0' + BcdDigit(bcd, k));
  return out;
}

// Writes the n lowest digits, leading zeros included.
char* WriteLowDigits(const fpu::PackedBcd& bcd, int n, char* out) {
  for (int k = n - 1; k >= 0; --k) *out++ = static_cast<char>('0' + BcdDigit(bcd, k));
  return out;
}

// Drops trailing zeros of the fraction, then a "." left bare, and ends the
// text. The text always holds a ".", so no integer digit is dropped.
void TrimFraction(char* end) {
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  *end = '\0';
}

// Texts for values outside the domain: none of them parses back as a number.
bool FormatOutsideDomain(long double v, char* buffer) {
  const char* text = nullptr;
  if (__builtin_isnan(v)) {
    text = "NaN";
  } else if (__builtin_isinf(v)) {
    text = v < 0 ? "-Infinity" : "Infinity";
  } else if (__builtin_fabsl(fpu::Frndint(v)) >= kFirstUnformattable) {
    text = "Out of range";
  }
  if (text == nullptr) return false;
  std::strcpy(buffer, text);
  return true;
}

// The formatter proper, in truncation mode.
[[gnu::noinline]] void FormatTruncating(const Real80& value, char* buffer) {
  const long double v = ToLongDouble(value);
  if (FormatOutsideDomain(v, buffer)) return;
  const long double integer = fpu::Frndint(v);  // keeps the sign: -0.25 gives -0
  const long double fraction = v - integer;
  const fpu::PackedBcd integerDigits = fpu::Fbstp(integer);
  char* out = buffer;
  if (BcdNegative(integerDigits)) *out++ = '-';
  out = WriteIntegerDigits(integerDigits, out);
  const int fractionDigits = kDigitBudget - static_cast<int>(out - buffer);
  *out++ = '.';
  // The sign of this second store is that of the fraction and is not used.
  const fpu::PackedBcd scaled = fpu::Fbstp(fraction * PowerOfTen(fractionDigits));
  out = WriteLowDigits(scaled, fractionDigits, out);
  TrimFraction(out);
}

// Copies at most the first 19 characters of text, up to a zero byte.
void ReadIntoBuffer(std::string_view text, char* buffer) {
  size_t n = 0;
  while (n < text.size() && n < static_cast<size_t>(kDecimalReadLimit) && text[n] != '\0') {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = '\0';
}

// The parser proper, in round-to-nearest mode, over the text read.
[[gnu::noinline]] bool ParseNearest(const char* p, long double* result) {
  const bool negative = (*p == '-');
  if (negative) ++p;
  const char* point = std::strchr(p, '.');
  const int integerCount = static_cast<int>(point ? point - p : std::strlen(p));
  long double value;
  if (!ParseDigits(p, integerCount, &value)) return false;
  if (point != nullptr && point[1] != '\0') {
    const char* fraction = point + 1;
    const int fractionCount = static_cast<int>(std::strlen(fraction));
    long double digits;
    if (!ParseDigits(fraction, fractionCount, &digits)) return false;
    value = value + digits / PowerOfTen(fractionCount);
  }
  *result = negative ? -value : value;
  return true;
}

[[gnu::noinline]] int32_t FixedPointNearest(const Real80& value) {
  return fpu::Fistp32(ToLongDouble(value) * 128.0L);
}

}  // namespace

long double PowerOfTen(int n) { return fpu::Pow2(fpu::Fild32(n) * fpu::Fldl2t()); }

bool ParseDigits(const char* digits, int count, long double* value) {
  if (count < 1 || count > kMaxDecimalDigits) return false;
  fpu::PackedBcd bcd{};
  for (int k = 0; k < count; ++k) {
    const char c = digits[count - 1 - k];
    if (c < '0' || c > '9') return false;
    bcd.bytes[k / 2] |= static_cast<uint8_t>((c - '0') << (4 * (k % 2)));
  }
  *value = fpu::Fbld(bcd);
  return true;
}

DecimalTextBuffer FormatDecimal(const Real80& value) {
  DecimalTextBuffer out;
  fpu::ModeScope mode(fpu::kControlTruncate);
  FormatTruncating(value, out.text);
  return out;
}

DecimalTextBuffer FormatFixedPoint(int32_t fixed) {
  // Exact: a 32-bit integer scaled by a power of two.
  return FormatDecimal(FromLongDouble(fpu::Fild32(fixed) / 128.0L));
}

bool ParseDecimalItem(std::string_view text, Real80* value) {
  DecimalTextBuffer read;
  ReadIntoBuffer(text, read.text);
  fpu::ModeScope mode(fpu::kControlNearest);
  long double result;
  if (!ParseNearest(read.text, &result)) return false;
  *value = FromLongDouble(result);
  return true;
}

int32_t FixedPointFromDecimal(const Real80& value) {
  fpu::ModeScope mode(fpu::kControlNearest);
  return FixedPointNearest(value);
}

}  // namespace qurve
