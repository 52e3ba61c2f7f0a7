// Start-up and exit: the configuration goes through a temporary store, the
// window comes back at its rectangle with the editor font.
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>

#include "config/settings.h"
#include "config/store/config_store.h"
#include "gui_test.h"
#include "shell/log_font.h"
#include "shell/main_window.h"

namespace qurve::test {

class StartupTest : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir store;
  std::unique_ptr<FakeDialogs> dialogs;

 private slots:
  void initTestCase() {
    QVERIFY(store.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
  }
  void init() {
    ResetAllSettings();
    dialogs = std::make_unique<FakeDialogs>();
  }
  void cleanup() { dialogs.reset(); }

  void closedWindowComesBackAtItsRectangleWithItsFont() {
    LogFont& font = configBlock.editorFont;
    std::memset(font.faceName, 0, sizeof font.faceName);
    std::strcpy(font.faceName, "DejaVu Sans Mono");
    font.height = -17;
    font.weight = 700;
    font.pitchAndFamily = 0x31;  // modern, fixed pitch
    {
      MainWindow window;
      window.show();
      window.setGeometry(120, 90, 520, 410);
      QVERIFY(window.close());
    }
    QCOMPARE(configBlock.windowRect.left, 120);
    QCOMPARE(configBlock.windowRect.top, 90);
    QCOMPARE(configBlock.windowRect.width, 520);
    QCOMPARE(configBlock.windowRect.height, 410);
    SaveConfig();

    ResetAllSettings();
    LoadConfig();
    MainWindow window;
    window.show();
    QCOMPARE(window.geometry(), QRect(120, 90, 520, 410));
    QFont shown = window.editor()->font();
    QCOMPARE(shown.pixelSize(), 17);
    QCOMPARE(shown.weight(), QFont::Bold);
    QVERIFY(shown.family().startsWith("DejaVu Sans Mono"));
  }

  void maximisedWindowStoresItsRestoredRectangle() {
    MainWindow window;
    window.setGeometry(60, 70, 400, 330);
    window.show();
    window.showMaximized();
    QApplication::processEvents();
    window.close();
    QCOMPARE(configBlock.windowRect.width, 400);
    QCOMPARE(configBlock.windowRect.height, 330);
  }

  void defaultRectangleLetsTheWindowManagerPlace() {
    MainWindow window;
    QVERIFY(window.width() >= 300);
    QVERIFY(window.height() >= 300);
    QCOMPARE(window.editor()->font().pixelSize(), 13);
  }

  void fontDescriptionRoundTrips() {
    QFont font("DejaVu Serif");
    font.setPixelSize(21);
    font.setItalic(true);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::Serif);
    LogFont stored = LogFontFromFont(font);
    QCOMPARE(stored.height, -21);
    QCOMPARE(stored.weight, 600);
    QCOMPARE(QByteArray(stored.faceName), QByteArray("DejaVu Serif"));
    QFont back = FontFromLogFont(stored);
    QCOMPARE(back.family(), font.family());
    QCOMPARE(back.pixelSize(), 21);
    QVERIFY(back.italic());
    QCOMPARE(back.weight(), QFont::DemiBold);
  }
};

QURVE_GUI_SUITE(StartupTest);

}  // namespace qurve::test

#include "startup_test.moc"
