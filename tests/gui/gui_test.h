// Shared pieces of the GUI tests: suite registration and dialogs that answer
// at once instead of running a modal loop.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <deque>
#include <memory>
#include <vector>

#include "config/settings.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "shell/services.h"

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

// The program's services as a test uses them: a message box that no
// FakeDialogs answers fails the test at once, since a real one would wait
// for a user who is not there.
struct TestServices : ShellServices {
  TestServices();
};

// Replaces the services' dialogs while it lives. Message boxes are
// recorded and answered from `answers` (Ok, or No for questions, once it is
// empty); file dialogs take the next of `files` (cancelled once empty), number
// questions the next of `integers` (cancelled once empty).
struct FakeDialogs {
  explicit FakeDialogs(ShellServices* services);
  ~FakeDialogs();
  std::vector<ShownMessage> messages;
  std::deque<QMessageBox::StandardButton> answers;
  std::deque<QString> files;
  std::vector<QString> offeredPaths;  // initial path of each file dialog
  std::deque<int> integers;
  ShellServices* services;
  ShellDialogs previous;
};

// A suite that works one main window, made afresh for every test.
class WindowSuite : public QObject {
 protected:
  TestServices services;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<MainWindow> window;
  // The program's records that the window reads and changes.
  Preferences preferences;
  ConfigBlock& configBlock = preferences.configBlock;
  AnimationSettings& animationSettings = preferences.animationSettings;

  // Every setting at its default, the answering dialogs in place, and a new
  // main window (shown, unless the test needs it hidden).
  void OpenWindow(bool show = true) {
    preferences = Preferences{};
    dialogs = std::make_unique<FakeDialogs>(&services);
    window = std::make_unique<MainWindow>(&preferences, &services);
    if (show) window->show();
  }
  // The chart the window shows.
  Chart& shownChart() { return window->shellState()->chart; }
  void CloseWindow() {
    window.reset();
    dialogs.reset();
  }
  // The title as the window shows it, without the unsaved-changes mark.
  QString Title() const { return window->windowTitle().remove(QStringLiteral("[*]")); }
  // What a user does: type the formula, then select the "Chart" tab.
  void SelectChartWith(const QString& formula) {
    window->editor()->setPlainText(formula);
    window->pages()->setCurrentIndex(kChartPage);
  }
};

}  // namespace qurve::test
