// The persistent configuration: ConfigBlock in the per-user settings store.
//
// The block lives in QSettings("Velkor", "Surface Plot") under the key
// "Config" as a 96-byte value: the 32-bit little-endian byte sum of the block
// (ConfigChecksum), then the 92 bytes of the block itself. A value that is
// missing, of any other length, or whose sum does not match is ignored as a
// whole: every field keeps its built-in default. A store that cannot be
// read or written leaves the block, or the stored value, as it was; a save
// that fails says so on standard error and nothing else.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <cstddef>
#include <memory>

#include "config/settings.h"
#include "qurve_version.h"

namespace qurve {

inline constexpr char kConfigOrganization[] = "Velkor";
inline constexpr char kConfigApplication[] = QURVE_PRODUCT_NAME;
inline constexpr char kConfigValueName[] = "Config";
inline constexpr size_t kConfigValueSize = 4 + sizeof(ConfigBlock);  // 96

// Opens the program's per-user settings store ("Velkor", "Surface Plot"):
// its one file, without the system-wide fallbacks. Only a regular file (or
// none yet) is opened; where the file is a pipe, a device or a folder, the
// store is empty, never blocks and keeps nothing. Writing it is atomic: a sync writes a temporary
// file and renames it over the old one, so an interrupted save leaves the previous value intact.
std::unique_ptr<QSettings> OpenConfigKey();

// Replaces *configBlock by the stored value if it is valid; otherwise leaves
// it untouched. Called once at start, before the editor font and the main
// window are created.
void LoadConfig(ConfigBlock* configBlock);

// Stores the block as it stands, whole or not at all (the file is written
// beside the old one, synced to disk and renamed over it). Called once at
// exit.
void SaveConfig(const ConfigBlock& configBlock);

// The 96-byte stored form of a block: checksum, then the block.
QByteArray EncodeConfigValue(const ConfigBlock& block);

// Accepts a stored value only if it is exactly 96 bytes and its checksum
// matches; then copies the block into *block and returns true. Otherwise
// returns false and leaves *block untouched.
bool DecodeConfigValue(const QByteArray& value, ConfigBlock* block);

}  // namespace qurve
