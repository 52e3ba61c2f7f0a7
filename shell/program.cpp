#include "shell/program.h"

#include <QApplication>
#include <cstdio>

#include "config/store/config_store.h"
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
  QApplication::setApplicationVersion(QStringLiteral("4.0"));
  QGuiApplication::setDesktopFileName(QStringLiteral("qurve"));
  InitShellResources();
  QApplication::setWindowIcon(ProgramIcon());
  LoadConfig();
  int code = 0;
  {
    MainWindow window;
    window.show();
    code = QApplication::exec();
  }
  SaveConfig();
  return code;
}

}  // namespace qurve
