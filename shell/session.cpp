#include "shell/session.h"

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

QString RecoveryFilePath() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty() || QDir::isRelativePath(state))
    state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/qurve/recovery.fun");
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
