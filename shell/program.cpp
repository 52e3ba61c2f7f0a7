#include "shell/program.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

#include "config/store/config_store.h"
#include "qurve_version.h"
#include "shell/icons.h"
#include "shell/main_window.h"

namespace qurve {

namespace {

// Without any display Qt would abort; say what is missing instead.
bool DisplayAvailable() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int RunSurfacePlot(int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "qurve: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the window "
                 "cannot open; qurve-render draws charts into PNG files without one.\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Surface Plot"));
  QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
  QGuiApplication::setDesktopFileName(QStringLiteral("qurve"));
  InitShellResources();
  QApplication::setWindowIcon(ProgramIcon());
  QCommandLineParser options;
  options.setApplicationDescription(QCoreApplication::translate(
      "Program", "Draws surfaces in three dimensions given by a formula."));
  options.addHelpOption();
  options.addVersionOption();
  options.addPositionalArgument(QCoreApplication::translate("Program", "file"),
                                QCoreApplication::translate("Program", "A formula file to open."),
                                QCoreApplication::translate("Program", "[file]"));
  options.process(app);  // --help and --version print and end here
  Preferences preferences;
  LoadConfig(&preferences.configBlock);
  int code = 0;
  {
    MainWindow window(&preferences);
    window.show();
    // Unsaved text of a run that was killed comes first; a file named on the
    // command line comes instead of the last session's text.
    const QStringList files = options.positionalArguments();
    if (!window.OfferRecovery() && files.isEmpty()) window.RestoreSession();
    window.EnableSessionAndRecovery();
    if (!files.isEmpty()) window.OpenFile(QFileInfo(files.first()).absoluteFilePath());
    code = QApplication::exec();
  }
  SaveConfig(preferences.configBlock);
  return code;
}

}  // namespace qurve
