/*
 * Builds the built-in configuration and settings records, copies a settings record byte for byte,
 * and sums a configuration block's bytes for the checksum stored with it.
 */
#include "config/settings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qurve {

ConfigBlock DefaultConfigBlock() {
  ConfigBlock b;
  // Zeroing the whole packed block first leaves flags[0] at zero (Friendly syntax off) and every
  // font field not set below at zero.
  std::memset(&b, 0, sizeof b);
  std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), b.palette);
  b.windowRect = {kUseDefault, kUseDefault, kUseDefault, kUseDefault};
  LogFont& f = b.editorFont;
  f.height = -13;
  f.weight = 400;
  f.charSet = 1;            // DEFAULT_CHARSET
  f.outPrecision = 3;       // OUT_STROKE_PRECIS
  f.clipPrecision = 2;      // CLIP_STROKE_PRECIS
  f.quality = 1;            // DRAFT_QUALITY
  f.pitchAndFamily = 0x20;  // FF_SWISS, default pitch
  // Six bytes copy "Arial" with its terminating zero; the rest of faceName stays zero from the
  // memset.
  std::memcpy(f.faceName, "Arial", 6);
  return b;
}

SettingsBlock DefaultSettingsBlock() {
  SettingsBlock s;
  s.xmid = 0;
  s.ymid = 0;
  s.zmid = 0;
  // Fixed point x 128: 2560 / 128 = 20.
  s.scale = 2560;  // 20.0
  s.pgran = 64;
  s.qgran = 64;
  s.tmax = 0;
  s.pmin = FromLongDouble(-10.0L);
  s.pmax = FromLongDouble(10.0L);
  s.qmin = FromLongDouble(-10.0L);
  s.qmax = FromLongDouble(10.0L);
  return s;
}

void CopySettings(const SettingsBlock& source, SettingsBlock* destination) {
  std::memcpy(destination, &source, sizeof(SettingsBlock));
}

uint32_t ConfigChecksum(const ConfigBlock& block) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
  uint32_t sum = 0;
  // At most 92 x 255 = 23460, so the sum never wraps.
  for (size_t i = 0; i < sizeof block; ++i) sum += bytes[i];
  return sum;
}

}  // namespace qurve
