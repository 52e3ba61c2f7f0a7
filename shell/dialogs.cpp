#include "shell/dialogs.h"

#include <QFileDialog>

namespace qurve {

namespace {

QMessageBox::StandardButton RealMessage(QWidget* owner, QMessageBox::Icon icon,
                                        const QString& caption, const QString& text,
                                        QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons, owner);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// One filter, "Functions", for *.fun and *.txt; a name typed without an
// extension gets ".fun"; saving over an existing file is confirmed first.
QString RealChooseFile(QWidget* owner, FileDialogMode mode, const QString& initialPath) {
  QFileDialog dialog(owner);
  dialog.setNameFilter(QStringLiteral("Functions (*.fun *.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("fun"));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(mode == FileDialogMode::kSave ? QFileDialog::AcceptSave
                                                     : QFileDialog::AcceptOpen);
  if (!initialPath.isEmpty()) dialog.selectFile(initialPath);
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace

ShellDialogs& shellDialogs() {
  static ShellDialogs dialogs{RealMessage, RealChooseFile};
  return dialogs;
}

void UseRealDialogs() { shellDialogs() = ShellDialogs{RealMessage, RealChooseFile}; }

QMessageBox::StandardButton ShowMessage(QWidget* owner, QMessageBox::Icon icon,
                                        const QString& caption, const QString& text,
                                        QMessageBox::StandardButtons buttons) {
  return shellDialogs().message(owner, icon, caption, text, buttons);
}

QString ChooseFormulaFile(QWidget* owner, FileDialogMode mode, const QString& initialPath) {
  return shellDialogs().chooseFile(owner, mode, initialPath);
}

}  // namespace qurve
