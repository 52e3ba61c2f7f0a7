#include "shell/session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <string>
#include <string_view>

#include "config/store/config_store.h"
#include "io/file_io.h"
#include "shell/chart_view.h"
#include "shell/command_context.h"
#include "shell/dialogs.h"
#include "shell/formula_editor.h"
#include "shell/formula_files.h"
#include "shell/formula_text.h"
#include "shell/services.h"
#include "shell/shell_state.h"

namespace qurve {

namespace {

// The first line names the format, the second the file the text belongs to;
// the text follows as UTF-8.
const QByteArray kRecoveryMagic = "qurve-recovery 1\n";

// The same store as the configuration block and the view choices, so that
// every writer of the file goes through one guarded opening.
std::unique_ptr<QSettings> ProgramSettings() { return OpenConfigKey(); }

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

bool FitsTheLimit(const QString& text) { return text.toUtf8().size() <= kMaxFormulaFileSize; }

// The room the recovery file's first two lines may take beside the text.
constexpr size_t kRecoveryHeaderRoom = 64 * 1024;

QString TooLargeReason() {
  return QCoreApplication::translate("FileReasons", io::Describe({io::IoError::kTooLarge}).c_str());
}

}  // namespace

void WriteSession(const SessionRecord& session) {
  std::unique_ptr<QSettings> store = ProgramSettings();
  QSettings& settings = *store;
  settings.beginGroup(QStringLiteral("Session"));
  if (!FitsTheLimit(session.text)) {
    settings.remove(QString());
    return;
  }
  settings.setValue(QStringLiteral("text"), session.text);
  settings.setValue(QStringLiteral("path"), session.path);
  settings.setValue(QStringLiteral("modified"), session.modified);
  settings.setValue(QStringLiteral("chartShown"), session.chartShown);
  settings.setValue(QStringLiteral("alpha"), session.alpha);
  settings.setValue(QStringLiteral("beta"), session.beta);
}

KeptText ReadSession(SessionRecord* session) {
  std::unique_ptr<QSettings> store = ProgramSettings();
  QSettings& settings = *store;
  settings.beginGroup(QStringLiteral("Session"));
  if (!settings.contains(QStringLiteral("text"))) return KeptText::kNone;
  QString text = settings.value(QStringLiteral("text")).toString();
  if (!FitsTheLimit(text)) return KeptText::kTooLarge;
  session->text = text;
  session->path = settings.value(QStringLiteral("path")).toString();
  session->modified = settings.value(QStringLiteral("modified")).toBool();
  session->chartShown = settings.value(QStringLiteral("chartShown")).toBool();
  session->alpha = settings.value(QStringLiteral("alpha")).toInt();
  session->beta = settings.value(QStringLiteral("beta")).toInt();
  return KeptText::kFound;
}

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
  if (!FitsTheLimit(text)) return false;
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

QTimer* EnableSessionAndRecovery(const CommandContext& context) {
  constexpr int kRecoveryDelay = 3000;  // ms after the last change
  QTextDocument* document = context.editor->document();
  auto* timer = new QTimer(context.window);
  timer->setSingleShot(true);
  timer->setInterval(kRecoveryDelay);
  QObject::connect(timer, &QTimer::timeout, context.window,
                   [&context] { UpdateRecoveryFile(context); });
  QObject::connect(document, &QTextDocument::contentsChanged, timer, qOverload<>(&QTimer::start));
  RecoverySlot* slot = &context.services->recovery;
  QObject::connect(document, &QTextDocument::modificationChanged, context.window,
                   [slot](bool modified) {
                     if (!modified) RemoveRecoveryFile(slot);
                   });
  if (document->isModified()) timer->start();
  return timer;
}

void UpdateRecoveryFile(const CommandContext& context) {
  RecoverySlot* slot = &context.services->recovery;
  if (context.editor->document()->isModified()) {
    WriteRecoveryFile(slot, EditorText(context.editor), context.shell->files.currentPath);
  } else {
    RemoveRecoveryFile(slot);
  }
}

// The file becomes the current one, named in the title (none for an empty
// path).
static void UseFile(const CommandContext& context, const QString& path) {
  FormulaFiles& files = context.shell->files;
  files.filePath = path;
  files.fileTitle = path.isEmpty() ? QString() : FileTitle(path);
  files.currentPath = path;
  SetTitle(context, !path.isEmpty());
}

// Text, file name and page come back as they were; unsaved text stays
// unsaved. Selecting the Chart tab draws the formula, as a user's click
// would.
void RestoreSession(const CommandContext& context) {
  SessionRecord session;
  KeptText found = ReadSession(&session);
  if (found == KeptText::kTooLarge) {
    ShowMessage(context.services->dialogs, context.window, QMessageBox::Warning,
                QStringLiteral("Surface Plot"),
                QCoreApplication::translate("qurve::MainWindow",
                                            "The formula of the last session was not restored: "
                                            "it is %1.")
                    .arg(TooLargeReason()));
    return;
  }
  if (found != KeptText::kFound) return;
  if (!session.path.isEmpty()) UseFile(context, session.path);
  context.editor->setPlainText(session.text);
  context.editor->document()->setModified(session.modified);
  // Setting an empty text over an empty one reports a change but not its
  // undoing: the title's mark follows the document itself.
  context.window->setWindowModified(session.modified);
  if (session.chartShown && !session.text.trimmed().isEmpty()) {
    context.pages->setCurrentIndex(kChartPage);
    context.shell->chart.view = {session.alpha, session.beta};
    RedrawChart(&context.shell->chart);
    context.chartView->RepaintChart();
  }
}

bool OfferRecovery(const CommandContext& context) {
  RecoverySlot* slot = &context.services->recovery;
  QString text;
  QString path;
  KeptText found = ReadRecoveryFile(slot, &text, &path);
  if (found == KeptText::kTooLarge) {
    ShowMessage(context.services->dialogs, context.window, QMessageBox::Warning,
                QStringLiteral("Surface Plot"),
                QCoreApplication::translate(
                    "qurve::MainWindow",
                    "Surface Plot did not end normally, and the unsaved formula it kept in %1 "
                    "was not restored: it is %2.")
                    .arg(QDir::toNativeSeparators(RecoveryFilePath(slot)), TooLargeReason()));
    return false;
  }
  if (found != KeptText::kFound) return false;
  QMessageBox::StandardButton answer = ShowMessage(
      context.services->dialogs, context.window, QMessageBox::Question,
      QStringLiteral("Surface Plot"),
      QCoreApplication::translate("qurve::MainWindow",
                                  "Surface Plot did not end normally and a formula was not saved.\n"
                                  "Do you wish to restore it?"),
      QMessageBox::Yes | QMessageBox::No);
  if (answer != QMessageBox::Yes) {
    RemoveRecoveryFile(slot);
    return false;
  }
  UseFile(context, path);
  context.editor->setPlainText(text);
  context.editor->document()->setModified(true);
  ShowPage(context, true);
  return true;
}

// The text of a formula file as the editor would show it once loaded; false
// when it cannot be read (gone, not a regular file, not text, too large).
static bool SavedFileText(const QString& path, QString* text) {
  if (path.isEmpty()) return false;
  std::string contents;
  io::IoStatus status =
      io::ReadInputFile(QFile::encodeName(path).toStdString(),
                        io::InputRules{.maxBytes = kMaxFormulaFileSize}, &contents);
  if (!status.ok()) return false;
  *text =
      DecodeFormulaFile(QByteArray(contents.data(), static_cast<qsizetype>(contents.size()))).text;
  return true;
}

// Changes still unsaved at a clean close are the ones the user chose not to
// save (the close asked first): the session keeps the file as it is saved,
// or an empty editor when there is none to read, never the discarded text.
void EndSession(const CommandContext& context, QTimer* recoveryTimer) {
  const ShellState& shell = *context.shell;
  FormulaEditor* editor = context.editor;
  SessionRecord session{EditorText(editor),      shell.files.currentPath, false,
                        !shell.formulaPageShown, shell.chart.view.alpha,  shell.chart.view.beta};
  if (editor->document()->isModified() && !SavedFileText(session.path, &session.text)) {
    session.text.clear();
    session.path.clear();
  }
  WriteSession(session);
  recoveryTimer->stop();
  RemoveRecoveryFile(&context.services->recovery);
}

}  // namespace qurve
