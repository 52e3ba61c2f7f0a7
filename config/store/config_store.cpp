#include "config/store/config_store.h"

#include <cstring>

namespace qurve {

namespace {

void PutUint32(uint32_t v, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetUint32(const char* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(in[i])) << (8 * i);
  return v;
}

}  // namespace

QByteArray EncodeConfigValue(const ConfigBlock& block) {
  QByteArray value(kConfigValueSize, '\0');
  PutUint32(ConfigChecksum(block), value.data());
  std::memcpy(value.data() + 4, &block, sizeof block);
  return value;
}

bool DecodeConfigValue(const QByteArray& value, ConfigBlock* block) {
  if (static_cast<size_t>(value.size()) != kConfigValueSize) return false;
  ConfigBlock candidate;
  std::memcpy(&candidate, value.constData() + 4, sizeof candidate);
  if (ConfigChecksum(candidate) != GetUint32(value.constData())) return false;
  *block = candidate;
  return true;
}

std::unique_ptr<QSettings> OpenConfigKey() {
  auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                              kConfigOrganization, kConfigApplication);
  // A sync that cannot replace the file atomically stores nothing rather
  // than writing it in place, where a crash would leave half a file.
  settings->setAtomicSyncRequired(true);
  return settings;
}

void LoadConfig() {
  std::unique_ptr<QSettings> key = OpenConfigKey();
  // The stored type is not examined: whatever converts to bytes is checked
  // by length and sum like any other value.
  const QVariant stored = key->value(kConfigValueName);
  DecodeConfigValue(stored.toByteArray(), &configBlock);
}

void SaveConfig() {
  std::unique_ptr<QSettings> key = OpenConfigKey();
  key->setValue(kConfigValueName, EncodeConfigValue(configBlock));
  key->sync();
}

}  // namespace qurve
