#include "shell/program.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
  QCoreApplication::setApplicationName(QStringLiteral(QURVE_PRODUCT_NAME));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}

// The command line: one formula file, --help and --version.
void DescribeOptions(QCommandLineParser* options) {
  options->setApplicationDescription(QCoreApplication::translate(
      "Program",
      "Draws surfaces in three dimensions given by a formula.\n"
      "The manual is under Help > " QURVE_PRODUCT_NAME " Manual (F1) in the program."));
  options->addHelpOption();
  options->addVersionOption();
  options->addPositionalArgument(QCoreApplication::translate("Program", "file"),
                                 QCoreApplication::translate("Program", "A formula file to open."),
                                 QCoreApplication::translate("Program", "[file]"));
}

// Standard output as any output: a write that fails (a full disk, a closed
// pipe) is an error with a message, not a success.
int PrintText(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  bool written =
      std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
  written = std::fflush(stdout) == 0 && written && !std::ferror(stdout);
  if (written) return 0;
  std::fprintf(stderr, "qurve: standard output: %s\n", std::strerror(errno));
  return 1;
}

// The command line read; --help and --version print here and the program
// ends (true, with *code); an unknown option ends it with a message and 1.
bool Answered(QCommandLineParser* options, int* code) {
  if (!options->parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "qurve: %s\n", qPrintable(options->errorText()));
    *code = 1;
    return true;
  }
  if (options->isSet(QStringLiteral("help")) || options->isSet(QStringLiteral("help-all"))) {
    *code = PrintText(options->helpText());
    return true;
  }
  if (options->isSet(QStringLiteral("version"))) {
    *code = PrintText(QCoreApplication::applicationName() + QLatin1Char(' ') +
                      QCoreApplication::applicationVersion() + QLatin1Char('\n'));
    return true;
  }
  return false;
}

// Whether the command line asks for the help or the version, which need no
// window: the program then starts no window system (and no fonts, which
// would want a large stack).
bool AsksForText(int argc, char** argv) {
  static const char* const kTextOptions[] = {"-h", "--help", "-?", "--help-all", "-v", "--version"};
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    for (const char* option : kTextOptions) {
      if (std::strcmp(argv[i], option) == 0) return true;
    }
  }
  return false;
}

// --help and --version print and end the same with a display or without.
// Anything else here has no display, and says what is missing.
int RunWithoutWindow(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  NameApplication();
  QCommandLineParser options;
  DescribeOptions(&options);
  int code = 0;
  if (Answered(&options, &code)) return code;
  std::fprintf(stderr,
               "qurve: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the window "
               "cannot open; qurve-render draws charts into PNG files without one.\n");
  return 1;
}

}  // namespace

int RunSurfacePlot(int argc, char** argv) {
  if (!DisplayAvailable() || AsksForText(argc, argv)) return RunWithoutWindow(argc, argv);
  QApplication app(argc, argv);
  NameApplication();
  QGuiApplication::setDesktopFileName(QStringLiteral("qurve"));
  InitShellResources();
  QApplication::setWindowIcon(ProgramIcon());
  QCommandLineParser options;
  DescribeOptions(&options);
  options.process(app);  // an unknown option ends here with a message
  Preferences preferences;
  int code = 0;
  LoadConfig(&preferences.configBlock);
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
