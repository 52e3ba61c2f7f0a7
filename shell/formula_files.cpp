#include "shell/formula_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
