#include "config/store/config_store.h"

#include <sys/stat.h>

#include <QFile>
#include <QtGlobal>
#include <cerrno>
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

// The store's file is read in full at every open; a file that large is no
// configuration of ours.
constexpr long long kMaxConfigFileSize = 64ll * 1024 * 1024;

// A store with no file: a format of our own that nothing is ever written in
// and whose file does not exist. It lives in the same folder as the real
// store (QSettings::setPath included), so its name also tells where the real
// file is: QSettings reads every file it will use as soon as it is made, and
// the real one may not be opened before it is checked.
std::unique_ptr<QSettings> StoreWithoutFile() {
  // registered with Qt once, at first use; a constant after
  static const QSettings::Format kNoFileFormat = QSettings::registerFormat(
      QStringLiteral("qurve-none"), [](QIODevice&, QSettings::SettingsMap&) { return false; },
      [](QIODevice&, const QSettings::SettingsMap&) { return false; });
  return std::make_unique<QSettings>(kNoFileFormat, QSettings::UserScope, kConfigOrganization,
                                     kConfigApplication);
}

QString ConfigFilePath(const QSettings& withoutFile) {
  QString name = withoutFile.fileName();
  name.chop(static_cast<qsizetype>(std::strlen("qurve-none")));
  return name + QStringLiteral("conf");
}

// A regular file of a sensible size, or none yet. Anything else (a pipe,
// which would block the start for ever, a device, a folder) is not opened.
bool UsableConfigFile(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode) && info.st_size <= kMaxConfigFileSize;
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
  std::unique_ptr<QSettings> withoutFile = StoreWithoutFile();
  QString path = ConfigFilePath(*withoutFile);
  // Without a usable file the store starts empty and keeps nothing.
  std::unique_ptr<QSettings> settings =
      UsableConfigFile(path) ? std::make_unique<QSettings>(path, QSettings::IniFormat)
                             : std::move(withoutFile);
  // A sync that cannot replace the file atomically stores nothing rather
  // than writing it in place, where a crash would leave half a file.
  settings->setAtomicSyncRequired(true);
  return settings;
}

void LoadConfig(ConfigBlock* configBlock) {
  std::unique_ptr<QSettings> key = OpenConfigKey();
  // The stored type is not examined: whatever converts to bytes is checked
  // by length and sum like any other value.
  const QVariant stored = key->value(kConfigValueName);
  DecodeConfigValue(stored.toByteArray(), configBlock);
}

void SaveConfig(const ConfigBlock& configBlock) {
  std::unique_ptr<QSettings> key = OpenConfigKey();
  key->setValue(kConfigValueName, EncodeConfigValue(configBlock));
  key->sync();
  // The stored file stays as it was; at exit there is nobody to ask, so the
  // terminal is told.
  if (key->status() != QSettings::NoError)
    qWarning("The configuration could not be saved in %s; the previous one is kept.",
             qPrintable(key->fileName()));
}

}  // namespace qurve
