#include "shell/formula_files.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextDocument>

#include "shell/dialogs.h"

namespace qurve {

namespace {

const QString kCaption = QStringLiteral("Surface Plot");

void FileError(const FormulaDocument& document, const char* text) {
  ShowMessage(document.owner, QMessageBox::Critical, kCaption, QString::fromLatin1(text));
}

// The chosen file becomes the one offered next time and, once loaded or
// saved, the one named in the title.
bool ChooseFile(const FormulaDocument& document, FileDialogMode mode) {
  QString path = ChooseFormulaFile(document.owner, mode, document.files->filePath);
  if (path.isEmpty()) return false;
  document.files->filePath = path;
  document.files->fileTitle = FileTitle(path);
  return true;
}

// Opens the file named by filePath; a name that does not exist yet is
// created empty first. Reports "Error opening file" on failure.
bool OpenFormulaFile(const FormulaDocument& document, QFile* file) {
  file->setFileName(document.files->filePath);
  if (!file->exists()) {
    QFile create(document.files->filePath);
    if (create.open(QIODevice::WriteOnly)) create.close();
  }
  if (file->open(QIODevice::ReadOnly)) return true;
  FileError(document, "Error opening file");
  return false;
}

// The whole file, or false when it cannot be read.
bool ReadAll(QFile* file, QByteArray* bytes) {
  *bytes = file->readAll();
  return file->error() == QFileDevice::NoError;
}

}  // namespace

QString EditorText(const QPlainTextEdit* editor) {
  QString text = editor->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

void LoadFormula(const FormulaDocument& document) {
  if (!ChooseFile(document, FileDialogMode::kOpen)) return;
  QFile file;
  if (!OpenFormulaFile(document, &file)) return;
  QByteArray bytes;
  if (!ReadAll(&file, &bytes)) {
    FileError(document, "Error reading file");
    document.setTitle(false);
    return;
  }
  DecodedText decoded = DecodeFormulaFile(bytes);
  document.files->encoding = decoded.encoding;
  document.editor->setPlainText(decoded.text);
  document.editor->document()->setModified(false);
  document.setTitle(true);
}

void SaveFormula(const FormulaDocument& document) {
  if (!ChooseFile(document, FileDialogMode::kSave)) return;
  // Unbuffered, so that a short write (a full disk, a size limit) shows in
  // write()'s count instead of vanishing in a flush at commit.
  QSaveFile file(document.files->filePath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    FileError(document, "Error opening file");
    return;
  }
  QString text = EditorText(document.editor);
  TextEncoding encoding = EffectiveEncoding(text, document.files->encoding);
  QByteArray bytes = EncodeFormulaText(text, encoding);
  bool written = file.write(bytes) == bytes.size();
  if (!written || !file.commit()) {
    file.cancelWriting();
    FileError(document, "Error writing file");
    document.setTitle(false);
    return;
  }
  document.files->encoding = encoding;
  document.editor->document()->setModified(false);
  document.setTitle(true);
}

void OfferSave(const FormulaDocument& document) {
  if (!document.editor->document()->isModified()) return;
  QMessageBox::StandardButton answer = ShowMessage(
      document.owner, QMessageBox::Question, kCaption,
      QStringLiteral("Do you wish to save current function ?"), QMessageBox::Yes | QMessageBox::No);
  if (answer == QMessageBox::Yes) SaveFormula(document);
}

}  // namespace qurve
