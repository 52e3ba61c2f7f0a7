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
#include "qurve_version.h"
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

// The same store as the configuration block and the view choices, so that
// every writer of the file goes through one guarded opening.
std::unique_ptr<QSettings> ProgramSettings() { return OpenConfigKey(); }

QString TooLargeReason() {
  return QCoreApplication::translate("FileReasons", io::Describe({io::IoError::kTooLarge}).c_str());
}

}  // namespace

void WriteSession(const SessionRecord& session) {
  std::unique_ptr<QSettings> store = ProgramSettings();
  QSettings& settings = *store;
  settings.beginGroup(QStringLiteral("Session"));
  if (!FitsSavedTextLimit(session.text)) {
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
  if (!FitsSavedTextLimit(text)) return KeptText::kTooLarge;
  session->text = text;
  session->path = settings.value(QStringLiteral("path")).toString();
  session->modified = settings.value(QStringLiteral("modified")).toBool();
  session->chartShown = settings.value(QStringLiteral("chartShown")).toBool();
  session->alpha = settings.value(QStringLiteral("alpha")).toInt();
  session->beta = settings.value(QStringLiteral("beta")).toInt();
  return KeptText::kFound;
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
                QStringLiteral(QURVE_PRODUCT_NAME),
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
    // beside the formula the text is being drawn already: the chart is the
    // worker's until then
    if (context.shell->evaluation.busy) return;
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
    ShowMessage(
        context.services->dialogs, context.window, QMessageBox::Warning,
        QStringLiteral(QURVE_PRODUCT_NAME),
        QCoreApplication::translate("qurve::MainWindow", QURVE_PRODUCT_NAME
                                    " did not end normally, and the unsaved formula it kept in %1 "
                                    "was not restored: it is %2.")
            .arg(QDir::toNativeSeparators(RecoveryFilePath(slot)), TooLargeReason()));
    return false;
  }
  if (found != KeptText::kFound) return false;
  QMessageBox::StandardButton answer =
      ShowMessage(context.services->dialogs, context.window, QMessageBox::Question,
                  QStringLiteral(QURVE_PRODUCT_NAME),
                  QCoreApplication::translate("qurve::MainWindow", QURVE_PRODUCT_NAME
                                              " did not end normally and a formula was not saved.\n"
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
