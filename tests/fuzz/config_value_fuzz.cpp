// Any stored configuration value, of any length and content: decoding never
// reads outside it, and a value is taken only when it is exactly the 96-byte
// form with a matching sum, in which case encoding gives it back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/store/config_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qurve;
  QByteArray value(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  ConfigBlock block = DefaultConfigBlock();
  ConfigBlock before = block;
  if (!DecodeConfigValue(value, &block)) {
    if (std::memcmp(&block, &before, sizeof block) != 0) std::abort();  // a rejected value changed a field
    return 0;
  }
  if (size != kConfigValueSize || EncodeConfigValue(block) != value) std::abort();
  return 0;
}
