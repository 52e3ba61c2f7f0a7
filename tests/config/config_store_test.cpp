// The configuration store, run against a temporary per-user configuration
// directory: the user's real configuration is never touched.
#include "config/store/config_store.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config/settings.h"

namespace qurve {
namespace {

// Points every per-user QSettings of this process at a fresh directory
// before any test opens one.
class TemporaryConfigEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    setenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit().constData(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    path = dir_.path();
  }
  static inline QString path;

 private:
  QTemporaryDir dir_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TemporaryConfigEnvironment);

QString ConfigFile() { return TemporaryConfigEnvironment::path + "/Velkor/Surface Plot.conf"; }

bool SameBlock(const ConfigBlock& a, const ConfigBlock& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A block that differs from the defaults in every group of fields.
ConfigBlock CustomBlock() {
  ConfigBlock b = DefaultConfigBlock();
  b.palette[kWire] = {1, 2, 3, 0};
  b.windowRect = {10, 20, 640, 480};
  b.editorFont.height = -20;
  b.editorFont.weight = 700;
  std::memcpy(b.editorFont.faceName, "Courier", 8);
  b.flags[0] = 1;
  return b;
}

void StoreRaw(const QVariant& value) {
  std::unique_ptr<QSettings> key = OpenConfigKey();
  key->setValue(kConfigValueName, value);
  key->sync();
  ASSERT_EQ(key->status(), QSettings::NoError);
}

class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override { QFile::remove(ConfigFile()); }
  void TearDown() override { QFile::remove(ConfigFile()); }
  ConfigBlock configBlock = DefaultConfigBlock();  // what the program holds
};

TEST_F(ConfigStore, DefaultBlockHasChecksum3086AndLittleEndianLayout) {
  EXPECT_EQ(ConfigChecksum(DefaultConfigBlock()), 3086u);
  QByteArray value = EncodeConfigValue(DefaultConfigBlock());
  ASSERT_EQ(value.size(), 96);
  EXPECT_EQ(value.left(4), QByteArray("\x0E\x0C\x00\x00", 4));
  EXPECT_EQ(value.mid(4, 4), QByteArray("\x80\x00\x00\x00", 4));   // navy: blue 128
  EXPECT_EQ(value.mid(16, 4), QByteArray("\x00\x00\x00\x80", 4));  // CW_USEDEFAULT
  EXPECT_EQ(value.mid(60, 6), QByteArray("Arial\0", 6));
}

TEST_F(ConfigStore, FirstStartKeepsDefaultsAndSaveWritesThem) {
  LoadConfig(&configBlock);
  EXPECT_TRUE(SameBlock(configBlock, DefaultConfigBlock()));
  SaveConfig(configBlock);
  ASSERT_TRUE(QFileInfo::exists(ConfigFile()));
  QSettings check(ConfigFile(), QSettings::IniFormat);
  EXPECT_EQ(check.value(kConfigValueName).toByteArray(), EncodeConfigValue(DefaultConfigBlock()));
}

// Every byte survives a save and a load, the reserved flag bytes included,
// and a stored Friendly byte of 1 turns the relaxed checks on.
TEST_F(ConfigStore, SaveThenLoadRoundTripsEveryByte) {
  ConfigBlock custom = CustomBlock();
  custom.flags[1] = 0xAB;
  custom.flags[2] = 0x01;
  custom.flags[3] = 0xFF;
  custom.palette[kGrid].reserved = 0x7E;
  configBlock = custom;
  SaveConfig(configBlock);
  configBlock = DefaultConfigBlock();
  EXPECT_FALSE(FriendlySyntax(configBlock));
  LoadConfig(&configBlock);
  EXPECT_TRUE(SameBlock(configBlock, custom));
  EXPECT_TRUE(FriendlySyntax(configBlock));
  SaveConfig(configBlock);
  QSettings check(ConfigFile(), QSettings::IniFormat);
  EXPECT_EQ(check.value(kConfigValueName).toByteArray(), EncodeConfigValue(custom));
}

// A value of any other length, a wrong sum or a value of another kind keeps
// every default, the window rectangle and the font included.
TEST_F(ConfigStore, InvalidStoredValuesKeepEveryDefault) {
  const QByteArray valid = EncodeConfigValue(CustomBlock());
  QByteArray sumPlusOne = valid;
  sumPlusOne[0] = static_cast<char>(sumPlusOne[0] + 1);
  QByteArray sumMinusOne = valid;
  sumMinusOne[0] = static_cast<char>(sumMinusOne[0] - 1);
  QByteArray blockChanged = valid;
  blockChanged[40] = static_cast<char>(blockChanged[40] + 1);
  const struct {
    const char* name;
    QVariant value;
  } cases[] = {
      {"95 bytes", valid.left(95)},
      {"97 bytes", valid + QByteArray(1, '\0')},
      {"sum + 1", sumPlusOne},
      {"sum - 1", sumMinusOne},
      {"block byte changed", blockChanged},
      {"empty", QByteArray()},
      {"huge", QByteArray(4 << 20, '\x01')},
      {"integer", 42},
      {"text", QString("not a configuration")},
      {"list", QStringList{"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRaw(c.value);
    configBlock = DefaultConfigBlock();
    LoadConfig(&configBlock);
    EXPECT_TRUE(SameBlock(configBlock, DefaultConfigBlock()));
  }
}

TEST_F(ConfigStore, UnreadableFileKeepsDefaults) {
  QDir().mkpath(QFileInfo(ConfigFile()).path());
  QFile file(ConfigFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\x01\xFF[General\nConfig=@ByteArray(\\x\nConfig=\"\xFE\n", 40);
  file.close();
  LoadConfig(&configBlock);
  EXPECT_TRUE(SameBlock(configBlock, DefaultConfigBlock()));
}

// Where the file should be there is a pipe (which would block the start for
// ever), a device or a folder: the program starts with its defaults, and
// saving leaves the node as it is.
TEST_F(ConfigStore, OnlyARegularFileIsOpened) {
  QDir().mkpath(QFileInfo(ConfigFile()).path());
  const QByteArray name = QFile::encodeName(ConfigFile());
  for (const char* kind : {"pipe", "folder", "device"}) {
    SCOPED_TRACE(kind);
    int made = std::strcmp(kind, "pipe") == 0 ? ::mkfifo(name.constData(), 0600)
               : std::strcmp(kind, "folder") == 0
                   ? ::mkdir(name.constData(), 0700)
                   : ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3));
    if (made != 0) {
      EXPECT_STREQ(kind, "device") << std::strerror(errno);  // a device node needs root
      continue;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(name.constData(), &before), 0);
    configBlock = CustomBlock();
    SaveConfig(configBlock);
    configBlock = DefaultConfigBlock();
    LoadConfig(&configBlock);
    EXPECT_TRUE(SameBlock(configBlock, DefaultConfigBlock()));
    struct stat after {};
    ASSERT_EQ(::lstat(name.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(QDir(QFileInfo(ConfigFile()).path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"Surface Plot.conf"});
    ASSERT_TRUE(std::filesystem::remove(name.constData()));
  }
}

// The value is written to a temporary file that replaces the old one, so a
// save interrupted half-way can never leave half a file behind.
TEST_F(ConfigStore, SaveReplacesTheFileAtomically) {
  SaveConfig(configBlock);
  struct stat before {};
  ASSERT_EQ(stat(ConfigFile().toLocal8Bit().constData(), &before), 0);
  configBlock = CustomBlock();
  SaveConfig(configBlock);
  struct stat after {};
  ASSERT_EQ(stat(ConfigFile().toLocal8Bit().constData(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(QDir(QFileInfo(ConfigFile()).path()).entryList(QDir::Files),
            QStringList{"Surface Plot.conf"});
  EXPECT_TRUE(OpenConfigKey()->isAtomicSyncRequired());
}

// A full file system: the save fails and the stored configuration is the one
// saved before, whole, with no temporary file left beside it.
TEST_F(ConfigStore, FullFileSystemKeepsTheStoredConfiguration) {
  const QString folder = QFileInfo(ConfigFile()).path();
  QDir().mkpath(folder);
  if (::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "mounting a small file system needs root: " << std::strerror(errno);
  struct Unmount {
    QByteArray at;
    ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
  } unmount{folder.toLocal8Bit()};
  SaveConfig(configBlock);
  QFile stored(ConfigFile());
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray before = stored.readAll();
  stored.close();
  {
    QFile fill(folder + "/fill");
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
    const QByteArray block(1024, 'f');
    while (fill.write(block) == block.size() && fill.flush()) {
    }
  }
  configBlock = CustomBlock();
  SaveConfig(configBlock);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), before);
  stored.close();
  // (The process keeps the unsaved value in Qt's cache of the store, so the
  // file is read back through a copy.)
  const QString copy = TemporaryConfigEnvironment::path + "/copy.conf";
  QFile::remove(copy);
  ASSERT_TRUE(QFile::copy(ConfigFile(), copy));
  ConfigBlock read{};
  EXPECT_TRUE(DecodeConfigValue(
      QSettings(copy, QSettings::IniFormat).value(kConfigValueName).toByteArray(), &read));
  EXPECT_TRUE(SameBlock(read, DefaultConfigBlock()));
  QStringList names = QDir(folder).entryList(QDir::Files);
  names.sort();
  EXPECT_EQ(names, (QStringList{"Surface Plot.conf", "fill"}));
}

}  // namespace
}  // namespace qurve
