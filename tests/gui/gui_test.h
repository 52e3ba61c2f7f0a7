// Shared pieces of the GUI tests: suite registration and dialogs that answer
// at once instead of running a modal loop.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "shell/dialogs.h"

namespace qurve::test {

using SuiteFactory = QObject* (*)();
struct SuiteRegistration {
  SuiteRegistration(const char* name, SuiteFactory factory);
};
#define QURVE_GUI_SUITE(Class)                                 \
  static ::qurve::test::SuiteRegistration registration##Class( \
      #Class, [] { return static_cast<QObject*>(new Class); })

struct ShownMessage {
  QMessageBox::Icon icon;
  QString caption;
  QString text;
};

// Replaces the process-wide dialogs while it lives. Message boxes are
// recorded and answered from `answers` (Ok, or No for questions, once it is
// empty); file dialogs take the next of `files` (cancelled once empty).
struct FakeDialogs {
  FakeDialogs();
  ~FakeDialogs();
  std::vector<ShownMessage> messages;
  std::deque<QMessageBox::StandardButton> answers;
  std::deque<QString> files;
  std::vector<QString> offeredPaths;  // initial path of each file dialog
  ShellDialogs previous;
};

}  // namespace qurve::test
