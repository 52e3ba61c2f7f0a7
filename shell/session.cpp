#include "shell/session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <memory>

#include "config/store/config_store.h"

namespace qurve {

namespace {

// The first line names the format, the second the file the text belongs to;
// the text follows as UTF-8.
const QByteArray kRecoveryMagic = "qurve-recovery 1\n";

// The same store as the configuration block and the view choices, so that
// every writer of the file goes through one guarded opening.
std::unique_ptr<QSettings> ProgramSettings() { return OpenConfigKey(); }

// Every running program has a slot of its own in the recovery folder: a
// lock file it holds while it runs (the system lets go of it when the
// process ends, however it ends) and its recovery file beside it. So two
// windows never write over each other's text, and a start never offers the
// text of a program that is still running.
constexpr int kRecoverySlots = 32;

struct RecoverySlot {
  QString folder;
  int number = 0;
  int lock = -1;  // descriptor holding the slot's lock; -1 for none
};

// Slot 0 keeps the plain names, recovery.fun and recovery.lock.
QString SlotFile(const QString& folder, int number, const char* extension) {
  QString name =
      number == 0 ? QStringLiteral("recovery") : QStringLiteral("recovery-%1").arg(number);
  return folder + QLatin1Char('/') + name + QLatin1String(extension);
}

// The slot's lock, taken without waiting; -1 while another process holds it.
int LockSlot(const QString& folder, int number) {
  QByteArray name = QFile::encodeName(SlotFile(folder, number, ".lock"));
  int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The first free slot of the recovery folder, taken at first use and kept
// until the program ends (again when the folder changes). Without any, the
// program works in slot 0 unlocked, as a single program would.
const RecoverySlot& OwnSlot() {
  static RecoverySlot slot{QString(), 0, -1};
  const QString folder = RecoveryFolder();
  if (slot.folder == folder) return slot;
  if (slot.lock >= 0) ::close(slot.lock);
  slot = {folder, 0, -1};
  if (!QDir().mkpath(folder)) return slot;
  for (int number = 0; number < kRecoverySlots; ++number) {
    int fd = LockSlot(folder, number);
    if (fd >= 0) {
      slot = {folder, number, fd};
      break;
    }
  }
  return slot;
}

// A recovery file left in a slot whose program has ended becomes this
// program's own, to be offered once.
void AdoptLeftRecoveryFile() {
  const RecoverySlot& own = OwnSlot();
  const QString ownFile = SlotFile(own.folder, own.number, ".fun");
  for (int number = 0; number < kRecoverySlots && !QFile::exists(ownFile); ++number) {
    if (number == own.number || !QFile::exists(SlotFile(own.folder, number, ".fun"))) continue;
    int fd = LockSlot(own.folder, number);
    if (fd < 0) continue;  // its program still runs
    QFile::rename(SlotFile(own.folder, number, ".fun"), ownFile);
    ::close(fd);
  }
}

}  // namespace

void WriteSession(const SessionRecord& session) {
  std::unique_ptr<QSettings> store = ProgramSettings();
  QSettings& settings = *store;
  settings.beginGroup(QStringLiteral("Session"));
  settings.setValue(QStringLiteral("text"), session.text);
  settings.setValue(QStringLiteral("path"), session.path);
  settings.setValue(QStringLiteral("modified"), session.modified);
  settings.setValue(QStringLiteral("chartShown"), session.chartShown);
  settings.setValue(QStringLiteral("alpha"), session.alpha);
  settings.setValue(QStringLiteral("beta"), session.beta);
}

bool ReadSession(SessionRecord* session) {
  std::unique_ptr<QSettings> store = ProgramSettings();
  QSettings& settings = *store;
  settings.beginGroup(QStringLiteral("Session"));
  if (!settings.contains(QStringLiteral("text"))) return false;
  session->text = settings.value(QStringLiteral("text")).toString();
  session->path = settings.value(QStringLiteral("path")).toString();
  session->modified = settings.value(QStringLiteral("modified")).toBool();
  session->chartShown = settings.value(QStringLiteral("chartShown")).toBool();
  session->alpha = settings.value(QStringLiteral("alpha")).toInt();
  session->beta = settings.value(QStringLiteral("beta")).toInt();
  return true;
}

QString RecoveryFolder() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty() || QDir::isRelativePath(state))
    state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/qurve");
}

QString RecoveryFilePath() {
  const RecoverySlot& slot = OwnSlot();
  return SlotFile(slot.folder, slot.number, ".fun");
}

bool WriteRecoveryFile(const QString& text, const QString& path) {
  QString name = RecoveryFilePath();
  if (!QDir().mkpath(QFileInfo(name).path())) return false;
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray bytes = kRecoveryMagic + path.toUtf8() + '\n' + text.toUtf8();
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool ReadRecoveryFile(QString* text, QString* path) {
  AdoptLeftRecoveryFile();
  QFile file(RecoveryFilePath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = file.read(64 * 1024 * 1024);
  if (!bytes.startsWith(kRecoveryMagic)) return false;
  bytes.remove(0, kRecoveryMagic.size());
  qsizetype end = bytes.indexOf('\n');
  if (end < 0) return false;
  *path = QString::fromUtf8(bytes.left(end));
  *text = QString::fromUtf8(bytes.mid(end + 1));
  return true;
}

void RemoveRecoveryFile() { QFile::remove(RecoveryFilePath()); }

}  // namespace qurve
