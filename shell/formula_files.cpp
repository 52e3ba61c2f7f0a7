#include "shell/formula_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <string>
#include <string_view>

#include "io/file_io.h"
#include "qurve_version.h"
#include "shell/dialogs.h"
#include "shell/recent_files.h"

namespace qurve {

namespace {

const QString kCaption = QStringLiteral(QURVE_PRODUCT_NAME);

static_assert(kMaxFormulaFileSize == io::kMaxInputSize, "one size limit for every front end");

void FileError(const FormulaDocument& document, const char* text) {
  ShowMessage(*document.dialogs, document.owner, QMessageBox::Critical, kCaption,
              QCoreApplication::translate("FormulaFiles", text));
}

void UsePath(const FormulaDocument& document, const QString& path) {
  document.files->filePath = path;
  document.files->fileTitle = FileTitle(path);
}

// The chosen file becomes the one offered next time and, once loaded or
// saved, the one named in the title.
bool ChooseFile(const FormulaDocument& document, FileDialogMode mode) {
  QString path =
      ChooseFormulaFile(*document.dialogs, document.owner, mode, document.files->filePath);
  if (path.isEmpty()) return false;
  UsePath(document, path);
  return true;
}

// The title names the current file, or none; a file that became current is
// the most recent one of File > Open Recent.
void SetCurrent(const FormulaDocument& document, bool withFile) {
  document.files->currentPath = withFile ? document.files->filePath : QString();
  document.setTitle(withFile);
  if (withFile) AddRecentFile(document.files->currentPath);
}

// The file's bytes: only a regular file of at most kMaxFormulaFileSize
// bytes holding no NUL byte. A name that does not exist yet is created
// empty; a pipe is refused without waiting for a writer.
io::IoStatus ReadFormulaFile(const QString& path, QByteArray* bytes) {
  std::string contents;
  io::InputRules rules{.createMissing = true, .maxBytes = kMaxFormulaFileSize};
  io::IoStatus status = io::ReadInputFile(QFile::encodeName(path).toStdString(), rules, &contents);
  if (status.ok()) *bytes = QByteArray(contents.data(), static_cast<qsizetype>(contents.size()));
  return status;
}

// Reads the file at `path` into the editor. A file that cannot be shown as
// text is refused by name and reason, and nothing of the document changes;
// otherwise the path becomes the document's, loaded or not.
// A file refused by name and reason, the reason one of the file layer's
// fixed texts, translated here.
void RefuseFile(const FormulaDocument& document, const QString& path, const io::IoStatus& status) {
  QString reason = QCoreApplication::translate("FileReasons", io::Describe(status).c_str());
  ShowMessage(*document.dialogs, document.owner, QMessageBox::Critical, kCaption,
              QCoreApplication::translate("FormulaFiles", "%1: %2")
                  .arg(QDir::toNativeSeparators(path), reason));
}

bool ReadIntoEditor(const FormulaDocument& document, const QString& path) {
  QByteArray bytes;
  io::IoStatus status = ReadFormulaFile(path, &bytes);
  if (status.error == io::IoError::kNotText || status.error == io::IoError::kTooLarge) {
    RefuseFile(document, path, status);
    return false;
  }
  UsePath(document, path);
  if (!status.ok()) {
    FileError(document, status.atOpen ? QT_TRANSLATE_NOOP("FormulaFiles", "Error opening file")
                                      : QT_TRANSLATE_NOOP("FormulaFiles", "Error reading file"));
    if (!status.atOpen) SetCurrent(document, false);
    return false;
  }
  DecodedText decoded = DecodeFormulaFile(bytes);
  document.files->encoding = decoded.encoding;
  document.editor->setPlainText(decoded.text);
  document.editor->document()->setModified(false);
  SetCurrent(document, true);
  return true;
}

// Writes the editor's text to the file named by filePath, whole or not at
// all; a device is written in place, a pipe without a reader is an error
// rather than a frozen window. Nothing is written that would be refused when
// loaded again (the CR LF line ends make a text longer than the editor's):
// such a text is refused by name and reason, and nothing changes.
bool WriteFromEditor(const FormulaDocument& document) {
  QString text = EditorText(document.editor);
  TextEncoding encoding = EffectiveEncoding(text, document.files->encoding);
  QByteArray bytes = EncodeFormulaText(text, encoding);
  if (bytes.size() > kMaxFormulaFileSize) {
    RefuseFile(document, document.files->filePath, {io::IoError::kTooLarge});
    return false;
  }
  io::IoStatus status =
      io::WriteWholeFile(QFile::encodeName(document.files->filePath).toStdString(),
                         std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                         io::WriteRules{.waitForReader = false});
  if (!status.ok()) {
    FileError(document, status.atOpen ? QT_TRANSLATE_NOOP("FormulaFiles", "Error opening file")
                                      : QT_TRANSLATE_NOOP("FormulaFiles", "Error writing file"));
    SetCurrent(document, false);
    return false;
  }
  document.files->encoding = encoding;
  document.editor->document()->setModified(false);
  SetCurrent(document, true);
  return true;
}

}  // namespace

QString EditorText(const QPlainTextEdit* editor) {
  QString text = editor->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

bool LoadFormula(const FormulaDocument& document) {
  QString path = ChooseFormulaFile(*document.dialogs, document.owner, FileDialogMode::kOpen,
                                   document.files->filePath);
  return !path.isEmpty() && ReadIntoEditor(document, path);
}

bool LoadFormulaFrom(const FormulaDocument& document, const QString& path) {
  return ReadIntoEditor(document, path);
}

bool SaveFormula(const FormulaDocument& document) {
  if (document.files->currentPath.isEmpty()) return SaveFormulaAs(document);
  UsePath(document, document.files->currentPath);
  return WriteFromEditor(document);
}

bool SaveFormulaAs(const FormulaDocument& document) {
  return ChooseFile(document, FileDialogMode::kSave) && WriteFromEditor(document);
}

bool OfferSave(const FormulaDocument& document) {
  if (!document.editor->document()->isModified()) return true;
  QMessageBox::StandardButton answer = ShowMessage(
      *document.dialogs, document.owner, QMessageBox::Question, kCaption,
      QCoreApplication::translate("FormulaFiles", "Do you wish to save current function ?"),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) return SaveFormula(document);
  return answer == QMessageBox::No;
}

}  // namespace qurve
