#include "shell/recovery_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>
#include <string_view>

#include "io/file_io.h"
#include "shell/formula_files.h"

namespace qurve {

namespace {

// The first line names the format, the second the file the text belongs to;
// the text follows as UTF-8.
const QByteArray kRecoveryMagic = "qurve-recovery 1\n";

// The slot's lock is held while the program runs (the system lets go of it
// when the process ends, however it ends). So two windows never write over
// each other's text, and a start never offers the text of a program that is
// still running.
constexpr int kRecoverySlots = 32;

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

// The first free slot of the recovery folder. Without any, the program
// works in slot 0 unlocked, as a single program would.
const RecoverySlot& OwnSlot(RecoverySlot* slot) {
  const QString folder = RecoveryFolder();
  if (slot->folder == folder) return *slot;
  ReleaseRecoverySlot(slot);
  *slot = {folder, 0, -1};
  if (!QDir().mkpath(folder)) return *slot;
  for (int number = 0; number < kRecoverySlots; ++number) {
    int fd = LockSlot(folder, number);
    if (fd >= 0) {
      *slot = {folder, number, fd};
      break;
    }
  }
  return *slot;
}

// A recovery file left in a slot whose program has ended becomes this
// program's own, to be offered once.
void AdoptLeftRecoveryFile(RecoverySlot* slot) {
  const RecoverySlot& own = OwnSlot(slot);
  const QString ownFile = SlotFile(own.folder, own.number, ".fun");
  for (int number = 0; number < kRecoverySlots && !QFile::exists(ownFile); ++number) {
    if (number == own.number || !QFile::exists(SlotFile(own.folder, number, ".fun"))) continue;
    int fd = LockSlot(own.folder, number);
    if (fd < 0) continue;  // its program still runs
    QFile::rename(SlotFile(own.folder, number, ".fun"), ownFile);
    ::close(fd);
  }
}

// The room the recovery file's first two lines may take beside the text.
constexpr size_t kRecoveryHeaderRoom = 64 * 1024;

}  // namespace

bool FitsSavedTextLimit(const QString& text) { return text.toUtf8().size() <= kMaxFormulaFileSize; }

QString RecoveryFolder() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty() || QDir::isRelativePath(state))
    state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/qurve");
}

void ReleaseRecoverySlot(RecoverySlot* slot) {
  if (slot->lock >= 0) ::close(slot->lock);
  slot->lock = -1;
}

QString RecoveryFilePath(RecoverySlot* slot) {
  const RecoverySlot& own = OwnSlot(slot);
  return SlotFile(own.folder, own.number, ".fun");
}

bool WriteRecoveryFile(RecoverySlot* slot, const QString& text, const QString& path) {
  if (!FitsSavedTextLimit(text)) return false;
  QString name = RecoveryFilePath(slot);
  if (!QDir().mkpath(QFileInfo(name).path())) return false;
  QByteArray bytes = kRecoveryMagic + path.toUtf8() + '\n' + text.toUtf8();
  // The program's one writer: a pipe or a device in the file's place is
  // neither replaced nor waited for.
  return io::WriteWholeFile(QFile::encodeName(name).toStdString(),
                            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                            io::WriteRules{.waitForReader = false})
      .ok();
}

KeptText ReadRecoveryFile(RecoverySlot* slot, QString* text, QString* path) {
  AdoptLeftRecoveryFile(slot);
  std::string contents;
  io::InputRules rules{.maxBytes = size_t{kMaxFormulaFileSize} + kRecoveryHeaderRoom};
  io::IoStatus status =
      io::ReadInputFile(QFile::encodeName(RecoveryFilePath(slot)).toStdString(), rules, &contents);
  if (status.error == io::IoError::kTooLarge) return KeptText::kTooLarge;
  if (!status.ok()) return KeptText::kNone;
  QByteArray bytes(contents.data(), static_cast<qsizetype>(contents.size()));
  if (!bytes.startsWith(kRecoveryMagic)) return KeptText::kNone;
  bytes.remove(0, kRecoveryMagic.size());
  qsizetype end = bytes.indexOf('\n');
  if (end < 0) return KeptText::kNone;
  if (bytes.size() - end - 1 > kMaxFormulaFileSize) return KeptText::kTooLarge;
  *path = QString::fromUtf8(bytes.left(end));
  *text = QString::fromUtf8(bytes.mid(end + 1));
  return KeptText::kFound;
}

// Only the program's own regular file goes: a pipe or a device someone put
// in its place is left as it is, as it is never read or replaced.
void RemoveRecoveryFile(RecoverySlot* slot) {
  const QByteArray name = QFile::encodeName(RecoveryFilePath(slot));
  struct stat info;
  if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(name.constData());
}

}  // namespace qurve
