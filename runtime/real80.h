// Real80: the one value type of the formula language.
//
// An IEEE 754 double-extended number in the x87 layout, ten bytes
// little-endian: bytes 0..7 the 64-bit significand with its explicit integer
// bit, bytes 8..9 the 15-bit biased exponent (bias 16383) and the sign on top.
// On x86 GCC's long double is exactly this format (padded to 16 bytes in
// registers and on the C++ stack), so conversion is a ten-byte copy.
#pragma once

#include <cstdint>
#include <cstring>

namespace qurve {

// The bytes of one value, in a slot, a constant or on the value stack.
constexpr uint32_t kValueBytes = 10;

struct Real80 {
  uint8_t bytes[kValueBytes];
};
static_assert(sizeof(Real80) == kValueBytes, "Real80 must be the packed x87 format");

// Copies the ten bytes: the bit pattern is kept exactly (negative zero, every
// NaN payload), which is what loads and stores of slots require.
inline long double ToLongDouble(const Real80& r) {
  long double v = 0;
  std::memcpy(&v, r.bytes, kValueBytes);
  return v;
}

inline Real80 FromLongDouble(long double v) {
  Real80 r;
  std::memcpy(r.bytes, &v, kValueBytes);
  return r;
}

// Builds a value from its two halves as constant tables write them:
// sign+exponent (16 bits) and significand (64 bits).
inline Real80 MakeReal80(uint16_t signExponent, uint64_t significand) {
  Real80 r;
  std::memcpy(r.bytes, &significand, 8);
  std::memcpy(r.bytes + 8, &signExponent, 2);
  return r;
}

inline uint16_t SignExponent(const Real80& r) {
  uint16_t se;
  std::memcpy(&se, r.bytes + 8, 2);
  return se;
}

inline uint64_t Significand(const Real80& r) {
  uint64_t s;
  std::memcpy(&s, r.bytes, 8);
  return s;
}

inline bool SameBits(const Real80& a, const Real80& b) {
  return std::memcmp(a.bytes, b.bytes, kValueBytes) == 0;
}

// A new user variable's slot: all ten bytes 0xFF, a negative not-a-number.
inline Real80 UnassignedReal80() {
  Real80 r;
  std::memset(r.bytes, 0xFF, kValueBytes);
  return r;
}

}  // namespace qurve
