#include "shell/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QInputDialog>

namespace qurve {

namespace {

// A message box sizes itself to its text; a short text under a long caption
// would leave the window manager too little room for the caption. A spacer
// across the box's layout makes it as wide as the caption plus the title
// bar's buttons.
void WidenForCaption(QMessageBox* box, const QString& caption) {
  constexpr int kTitleBarExtra = 160;  // icon and buttons of a typical title bar
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  if (!grid) return;
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  int width = QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarExtra;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::StandardButton RealMessage(QWidget* owner, QMessageBox::Icon icon,
                                        const QString& caption, const QString& text,
                                        QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons, owner);
  WidenForCaption(&box, caption);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// One filter, "Functions", for *.fun and *.txt; a name typed without an
// extension gets ".fun"; saving over an existing file is confirmed first.
QString RealChooseFile(QWidget* owner, FileDialogMode mode, const QString& initialPath) {
  QFileDialog dialog(owner);
  dialog.setNameFilter(QCoreApplication::translate("Dialogs", "Functions (*.fun *.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("fun"));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(mode == FileDialogMode::kSave ? QFileDialog::AcceptSave
                                                     : QFileDialog::AcceptOpen);
  if (!initialPath.isEmpty()) dialog.selectFile(initialPath);
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

// The custom colours belong to the caller: they are handed to the chooser
// before it runs and taken back after, whether it was confirmed or not.
bool RealChooseColour(QWidget* owner, const QColor& initial, QRgb* customColours, QColor* chosen) {
  for (int i = 0; i < kCustomColourCount; ++i) QColorDialog::setCustomColor(i, customColours[i]);
  QColorDialog dialog(initial, owner);
  bool confirmed = dialog.exec() == QDialog::Accepted;
  for (int i = 0; i < kCustomColourCount; ++i)
    customColours[i] = QColorDialog::customColor(i).rgb();
  if (confirmed) *chosen = dialog.selectedColor();
  return confirmed;
}

bool RealChooseFont(QWidget* owner, const QFont& initial, QFont* chosen) {
  QFontDialog dialog(initial, owner);
  if (dialog.exec() != QDialog::Accepted) return false;
  *chosen = dialog.selectedFont();
  return true;
}

bool RealAskInteger(QWidget* owner, const QString& caption, const QString& label, int value,
                    int minimum, int maximum, int* chosen) {
  bool ok = false;
  int number = QInputDialog::getInt(owner, caption, label, value, minimum, maximum, 1, &ok);
  if (ok) *chosen = number;
  return ok;
}

}  // namespace

ShellDialogs RealDialogs() {
  return ShellDialogs{RealMessage, RealChooseFile, RealChooseColour, RealChooseFont,
                      RealAskInteger};
}

QMessageBox::StandardButton ShowMessage(const ShellDialogs& dialogs, QWidget* owner,
                                        QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons) {
  return dialogs.message(owner, icon, caption, text, buttons);
}

QString ChooseFormulaFile(const ShellDialogs& dialogs, QWidget* owner, FileDialogMode mode,
                          const QString& initialPath) {
  return dialogs.chooseFile(owner, mode, initialPath);
}

bool ChooseColour(const ShellDialogs& dialogs, QWidget* owner, const QColor& initial,
                  QRgb* customColours, QColor* chosen) {
  return dialogs.chooseColour(owner, initial, customColours, chosen);
}

bool ChooseFont(const ShellDialogs& dialogs, QWidget* owner, const QFont& initial, QFont* chosen) {
  return dialogs.chooseFont(owner, initial, chosen);
}

bool AskInteger(const ShellDialogs& dialogs, QWidget* owner, const QString& caption,
                const QString& label, int value, int minimum, int maximum, int* chosen) {
  return dialogs.askInteger(owner, caption, label, value, minimum, maximum, chosen);
}

}  // namespace qurve
