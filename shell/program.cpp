#include "shell/program.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "config/store/config_store.h"
#include "qurve_version.h"
#include "shell/formula_commands.h"
#include "shell/icons.h"
#include "shell/main_window.h"
#include "shell/services.h"
#include "shell/session.h"

namespace qurve {

namespace {

// Without any display Qt would abort; say what is missing instead.
bool DisplayAvailable() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void NameApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("Surface Plot"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}

// The command line: one formula file, --help and --version.
void DescribeOptions(QCommandLineParser* options) {
  options->setApplicationDescription(QCoreApplication::translate(
      "Program",
      "Draws surfaces in three dimensions given by a formula.\n"
      "The manual is under Help > Surface Plot Manual (F1) in the program."));
  options->addHelpOption();
  options->addVersionOption();
  options->addPositionalArgument(QCoreApplication::translate("Program", "file"),
                                 QCoreApplication::translate("Program", "A formula file to open."),
                                 QCoreApplication::translate("Program", "[file]"));
}

// --help and --version need no window: they print and end as they would
// with a display. Anything else says what is missing.
int RunWithoutDisplay(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  NameApplication();
  QCommandLineParser options;
  DescribeOptions(&options);
  options.process(app);  // --help and --version print and end here, with 0
  std::fprintf(stderr,
               "qurve: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the window "
               "cannot open; qurve-render draws charts into PNG files without one.\n");
  return 1;
}

}  // namespace

int RunSurfacePlot(int argc, char** argv) {
  if (!DisplayAvailable()) return RunWithoutDisplay(argc, argv);
  QApplication app(argc, argv);
  NameApplication();
  QGuiApplication::setDesktopFileName(QStringLiteral("qurve"));
  InitShellResources();
  QApplication::setWindowIcon(ProgramIcon());
  QCommandLineParser options;
  DescribeOptions(&options);
  options.process(app);  // --help and --version print and end here
  Preferences preferences;
  LoadConfig(&preferences.configBlock);
  int code = 0;
  {
    // On the heap: the window holds the chart, whose run buffers are large,
    // and the program must run with a small stack too.
    auto services = std::make_unique<ShellServices>();
    auto window = std::make_unique<MainWindow>(&preferences, services.get());
    window->show();
    // Unsaved text of a run that was killed comes first; a file named on the
    // command line comes instead of the last session's text.
    const QStringList files = options.positionalArguments();
    if (!OfferRecovery(window->context()) && files.isEmpty()) RestoreSession(window->context());
    window->EnableSessionAndRecovery();
    if (!files.isEmpty()) OpenFile(window->context(), QFileInfo(files.first()).absoluteFilePath());
    code = QApplication::exec();
  }
  SaveConfig(preferences.configBlock);
  return code;
}

}  // namespace qurve
