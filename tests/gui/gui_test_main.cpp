// Runs one suite by name (as CTest does), or every suite without a name.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gui_test.h"
#include "shell/icons.h"

namespace qurve::test {

namespace {
// The map is a function-local static, so registrations that run during static initialisation in
// other files find it already built, whatever order those files are initialised in; being a
// std::map, it also runs the suites sorted by name.
std::map<std::string, SuiteFactory>& Suites() {
  static std::map<std::string, SuiteFactory> suites;
  return suites;
}
}  // namespace

SuiteRegistration::SuiteRegistration(const char* name, SuiteFactory factory) {
  // A second registration under the same name replaces the first factory.
  Suites()[name] = factory;
}

TestServices::TestServices() {
  // The default answer to any message box ends the run with the caption and text, until a
  // FakeDialogs puts its own answer in place.
  dialogs.message = [](QWidget*, QMessageBox::Icon, const QString& caption, const QString& text,
                       QMessageBox::StandardButtons) {
    qFatal("unexpected message box %s: %s", qPrintable(caption), qPrintable(text));
    // Only fixes the lambda's return type; qFatal ends the process before it is reached.
    return QMessageBox::Ok;
  };
}

FakeDialogs::FakeDialogs(ShellServices* services)
    : services(services), previous(services->dialogs) {
  services->dialogs.message = [this](QWidget*, QMessageBox::Icon icon, const QString& caption,
                                     const QString& text, QMessageBox::StandardButtons buttons) {
    messages.push_back({icon, caption, text});
    // Queued answers come first, in order; once they run out, a box that offers No gets No, and
    // any other gets Ok.
    if (!answers.empty()) {
      QMessageBox::StandardButton answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
  };
  services->dialogs.chooseFile = [this](QWidget*, FileDialogMode, const QString& initial) {
    offeredPaths.push_back(initial);
    // An empty path is how a cancelled file dialog reads to the window.
    if (files.empty()) return QString();
    QString path = files.front();
    files.pop_front();
    return path;
  };
  services->dialogs.askInteger = [this](QWidget*, const QString&, const QString&, int, int minimum,
                                        int maximum, int* chosen) {
    if (integers.empty()) return false;
    *chosen = std::clamp(integers.front(), minimum, maximum);
    integers.pop_front();
    return true;
  };
}

FakeDialogs::~FakeDialogs() { services->dialogs = previous; }

}  // namespace qurve::test

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // No suite reads or writes the user's own settings or recovery file: both
  // live in a folder of this run unless a suite chooses its own.
  QTemporaryDir home;
  // Without the folder the settings would fall back to the user's own, so the run stops.
  if (!home.isValid()) qFatal("no temporary folder for the settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + "/config");
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/config");
  qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
  qurve::InitShellResources();
  using qurve::test::Suites;
  // A known suite name as the first argument runs that suite alone; anything else runs every suite
  // with all the arguments.
  if (argc > 1 && Suites().count(argv[1])) {
    // the suite's name, then QtTest's own arguments (functions, options)
    QObject* suite = Suites()[argv[1]]();
    // The suite name is dropped before QtTest sees the arguments: "prog HelpTest -v2" is passed on
    // as "prog -v2".
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    int status = QTest::qExec(suite, static_cast<int>(args.size()), args.data());
    delete suite;
    return status;
  }
  int status = 0;
  for (auto& [name, factory] : Suites()) {
    QObject* suite = factory();
    // Each suite's result is ORed in, so the run exits non-zero if any suite failed (1 | 2 gives
    // 3).
    status |= QTest::qExec(suite, argc, argv);
    delete suite;
  }
  return status;
}
