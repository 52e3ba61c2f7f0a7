// Decimal text both ways. Any text parses or is refused without touching the
// value; any value formats to at most 20 characters, and every text that
// formatting produces from a value in the domain parses back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "config/decimal.h"

namespace {

bool IsWord(const char* text) {
  for (const char* w : {"NaN", "Infinity", "-Infinity", "Out of range"})
    if (std::strcmp(text, w) == 0) return true;
  return false;
}

void CheckFormatsBack(const qurve::Real80& value) {
  const qurve::DecimalTextBuffer formatted = qurve::FormatDecimal(value);
  const char* text = formatted.c_str();
  if (std::strlen(text) > 20) std::abort();
  if (IsWord(text)) return;
  std::string copy(text);
  qurve::Real80 back;
  if (!qurve::ParseDecimalItem(copy, &back)) std::abort();  // its own text must read back
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qurve;
  if (size >= 10) {
    Real80 value;
    std::memcpy(value.bytes, data, 10);
    CheckFormatsBack(value);
  }
  Real80 parsed = UnassignedReal80();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ParseDecimalItem(text, &parsed)) {
    CheckFormatsBack(parsed);
  } else if (!SameBits(parsed, UnassignedReal80())) {
    std::abort();  // a refused text changed the value
  }
  return 0;
}
