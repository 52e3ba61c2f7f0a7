// The modal questions the program asks: message boxes and the formula file
// dialogs. They go through replaceable functions (one set in the program's
// services) so that a test can answer them without a modal loop.
#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace qurve {

enum class FileDialogMode { kOpen, kSave };

struct ShellDialogs {
  // Shows a message box owned by `owner`; returns the button pressed.
  std::function<QMessageBox::StandardButton(QWidget* owner, QMessageBox::Icon icon,
                                            const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons)>
      message;
  // Asks for a formula file, starting with initialPath; empty when cancelled.
  std::function<QString(QWidget* owner, FileDialogMode mode, const QString& initialPath)>
      chooseFile;
  // The full colour chooser, starting at `initial`. customColours holds its
  // 16 custom colours, which the chooser may change. True and *chosen when
  // the user confirms.
  std::function<bool(QWidget* owner, const QColor& initial, QRgb* customColours, QColor* chosen)>
      chooseColour;
  // The font chooser, starting at `initial`; true and *chosen when confirmed.
  std::function<bool(QWidget* owner, const QFont& initial, QFont* chosen)> chooseFont;
  // Asks for a whole number in minimum..maximum, starting at `value`; true
  // and *chosen when confirmed.
  std::function<bool(QWidget* owner, const QString& caption, const QString& label, int value,
                     int minimum, int maximum, int* chosen)>
      askInteger;
};

// The real dialogs.
ShellDialogs RealDialogs();

// The questions, asked through `dialogs`.
QMessageBox::StandardButton ShowMessage(const ShellDialogs& dialogs, QWidget* owner,
                                        QMessageBox::Icon icon, const QString& caption,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);
QString ChooseFormulaFile(const ShellDialogs& dialogs, QWidget* owner, FileDialogMode mode,
                          const QString& initialPath);
constexpr int kCustomColourCount = 16;
bool ChooseColour(const ShellDialogs& dialogs, QWidget* owner, const QColor& initial,
                  QRgb* customColours, QColor* chosen);
bool ChooseFont(const ShellDialogs& dialogs, QWidget* owner, const QFont& initial, QFont* chosen);
bool AskInteger(const ShellDialogs& dialogs, QWidget* owner, const QString& caption,
                const QString& label, int value, int minimum, int maximum, int* chosen);

}  // namespace qurve
