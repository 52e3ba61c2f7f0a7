#include "shell/program.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include "config/store/config_store.h"
#include "shell/icons.h"
#include "shell/main_window.h"

namespace qurve {

namespace {

// Outside a desktop session Qt knows no icon theme; the standard images then
// come from Adwaita where it is installed, else from our own drawings.
void ChooseIconTheme() {
  if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QStringLiteral("hicolor")) return;
  for (const QString& path : QIcon::themeSearchPaths()) {
    if (QDir(path + QStringLiteral("/Adwaita")).exists()) {
      QIcon::setThemeName(QStringLiteral("Adwaita"));
      return;
    }
  }
}

}  // namespace

int RunSurfacePlot(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Surface Plot"));
  QApplication::setApplicationVersion(QStringLiteral("4.0"));
  QGuiApplication::setDesktopFileName(QStringLiteral("qurve"));
  InitShellResources();
  ChooseIconTheme();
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
