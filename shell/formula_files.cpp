#include "shell/formula_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextDocument>

#include "shell/dialogs.h"

namespace qurve {

namespace {

const QString kCaption = QStringLiteral("Surface Plot");

void FileError(const FormulaDocument& document, const char* text) {
  ShowMessage(document.owner, QMessageBox::Critical, kCaption,
              QCoreApplication::translate("FormulaFiles", text));
}

void UsePath(const FormulaDocument& document, const QString& path) {
  document.files->filePath = path;
  document.files->fileTitle = FileTitle(path);
}

// The chosen file becomes the one offered next time and, once loaded or
// saved, the one named in the title.
bool ChooseFile(const FormulaDocument& document, FileDialogMode mode) {
  QString path = ChooseFormulaFile(document.owner, mode, document.files->filePath);
  if (path.isEmpty()) return false;
  UsePath(document, path);
  return true;
}

// The title names the current file, or none.
void SetCurrent(const FormulaDocument& document, bool withFile) {
  document.files->currentPath = withFile ? document.files->filePath : QString();
  document.setTitle(withFile);
}

// Opens the file named by filePath for reading; a name that does not exist
// yet is created empty first. Only a regular file is a formula file: a
// directory, a device or a pipe is refused, and the open never blocks (a pipe
// would wait for a writer for ever). Reports "Error opening file" on failure.
bool OpenFormulaFile(const FormulaDocument& document, QFile* file) {
  QByteArray name = QFile::encodeName(document.files->filePath);
  int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat info {};
  bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  if (fd >= 0) ::close(fd);
  FileError(document, "Error opening file");
  return false;
}

// The whole file, or false when it cannot be read or is larger than
// kMaxFormulaFileSize (it may also grow while it is read).
bool ReadAll(QFile* file, QByteArray* bytes) {
  if (file->size() > kMaxFormulaFileSize) return false;
  *bytes = file->read(kMaxFormulaFileSize + 1);
  return file->error() == QFileDevice::NoError && bytes->size() <= kMaxFormulaFileSize;
}

// Reads the file named by filePath into the editor.
bool ReadIntoEditor(const FormulaDocument& document) {
  QFile file;
  if (!OpenFormulaFile(document, &file)) return false;
  QByteArray bytes;
  if (!ReadAll(&file, &bytes)) {
    FileError(document, "Error reading file");
    SetCurrent(document, false);
    return false;
  }
  DecodedText decoded = DecodeFormulaFile(bytes);
  document.files->encoding = decoded.encoding;
  document.editor->setPlainText(decoded.text);
  document.editor->document()->setModified(false);
  SetCurrent(document, true);
  return true;
}

// Writes the editor's text to the file named by filePath.
bool WriteFromEditor(const FormulaDocument& document) {
  // Unbuffered, so that a short write (a full disk, a size limit) shows in
  // write()'s count instead of vanishing in a flush at commit.
  QSaveFile file(document.files->filePath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    FileError(document, "Error opening file");
    return false;
  }
  QString text = EditorText(document.editor);
  TextEncoding encoding = EffectiveEncoding(text, document.files->encoding);
  QByteArray bytes = EncodeFormulaText(text, encoding);
  bool written = file.write(bytes) == bytes.size();
  if (!written || !file.commit()) {
    file.cancelWriting();
    FileError(document, "Error writing file");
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
  return ChooseFile(document, FileDialogMode::kOpen) && ReadIntoEditor(document);
}

bool LoadFormulaFrom(const FormulaDocument& document, const QString& path) {
  UsePath(document, path);
  return ReadIntoEditor(document);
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
      document.owner, QMessageBox::Question, kCaption,
      QCoreApplication::translate("FormulaFiles", "Do you wish to save current function ?"),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) return SaveFormula(document);
  return answer == QMessageBox::No;
}

}  // namespace qurve
