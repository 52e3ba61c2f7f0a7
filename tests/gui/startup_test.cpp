// Start-up and exit: the configuration goes through a temporary store, the
// window comes back at its rectangle with the editor font.
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>

#include "config/settings.h"
#include "config/store/config_store.h"
#include "gui_test.h"
#include "shell/log_font.h"
#include "shell/main_window.h"
#include "shell/window_placement.h"

namespace qurve::test {

// The suite builds MainWindow directly over its own Preferences, TestServices and FakeDialogs, so
// each test controls exactly which configuration block the window reads at construction and writes
// back on close.
class StartupTest : public QObject {
  Q_OBJECT
 private:
  // Holds the user-scope QSettings paths for the whole suite, so configuration saved by one test
  // stays on disk and is read by later tests' LoadConfig calls.
  QTemporaryDir store;
  TestServices services;
  std::unique_ptr<FakeDialogs> dialogs;
  Preferences preferences;
  // A reference into preferences: reassigning preferences with Preferences{} resets these fields
  // in place, and the reference keeps naming the live block.
  ConfigBlock& configBlock = preferences.configBlock;

 private slots:
  void initTestCase() {
    QVERIFY(store.isValid());
    // Both native and INI formats are redirected, so the store lands in the temporary directory
    // whichever format the config store opens.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
  }
  void init() {
    // Each test starts from default preferences, so a rectangle or font left by one test cannot
    // reach the next window through memory.
    preferences = Preferences{};
    // A new FakeDialogs per test, so the messages checked at the end of a test come only from that
    // test.
    dialogs = std::make_unique<FakeDialogs>(&services);
  }
  void cleanup() { dialogs.reset(); }

  void closedWindowComesBackAtItsRectangleWithItsFont() {
    LogFont& font = configBlock.editorFont;
    // Zeroing the whole face name first leaves no stale bytes after the terminator, so the stored
    // block is the same byte for byte each run.
    std::memset(font.faceName, 0, sizeof font.faceName);
    std::strcpy(font.faceName, "DejaVu Sans Mono");
    // A negative height is a pixel size: -17 comes back below as pixelSize 17, and weight 700 as
    // QFont::Bold.
    font.height = -17;
    font.weight = 700;
    font.pitchAndFamily = 0x31;  // modern, fixed pitch
    {
      MainWindow window(&preferences, &services);
      window.show();
      window.setGeometry(120, 90, 520, 410);
      // Closing writes the window's geometry into configBlock; the checks after the scope show it
      // is there before SaveConfig puts it in the store.
      QVERIFY(window.close());
    }
    QCOMPARE(configBlock.windowRect.left, 120);
    QCOMPARE(configBlock.windowRect.top, 90);
    QCOMPARE(configBlock.windowRect.width, 520);
    QCOMPARE(configBlock.windowRect.height, 410);
    SaveConfig(configBlock);

    // Resetting the preferences wipes the in-memory rectangle and font, so what the second window
    // shows must come from LoadConfig reading the store.
    preferences = Preferences{};
    LoadConfig(&configBlock);
    MainWindow window(&preferences, &services);
    window.show();
    QCOMPARE(window.geometry(), QRect(120, 90, 520, 410));
    QFont shown = window.editor()->font();
    QCOMPARE(shown.pixelSize(), 17);
    QCOMPARE(shown.weight(), QFont::Bold);
    QVERIFY(shown.family().startsWith("DejaVu Sans Mono"));
  }

  void maximisedWindowStoresItsRestoredRectangle() {
    MainWindow window(&preferences, &services);
    window.setGeometry(60, 70, 400, 330);
    window.show();
    window.showMaximized();
    // Lets the maximise take effect before close; the stored 400 x 330 is then the restored size,
    // not the maximised one.
    QApplication::processEvents();
    window.close();
    QCOMPARE(configBlock.windowRect.width, 400);
    QCOMPARE(configBlock.windowRect.height, 330);
  }

  void defaultRectangleLetsTheWindowManagerPlace() {
    MainWindow window(&preferences, &services);
    // With no stored rectangle the window still gets at least 300 on each side, and the editor
    // starts at pixel size 13.
    QVERIFY(window.width() >= 300);
    QVERIFY(window.height() >= 300);
    QCOMPARE(window.editor()->font().pixelSize(), 13);
  }

  // Screens: a primary 1920 x 1040 and a second 1280 x 1000 to its right.
  void storedRectanglesComeBackOntoAScreen_data() {
    // kDef + 1 in the row "most negative values" is the most negative value that is not the
    // default marker.
    const int32_t kMax = INT32_MAX, kDef = kUseDefault;
    QTest::addColumn<QList<int>>("stored");  // left, top, width, height
    QTest::addColumn<bool>("positioned");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("default") << QList<int>{kDef, kDef, kDef, kDef} << false
                             << QRect(0, 0, 760, 600);
    QTest::newRow("on the primary: kept")
        << QList<int>{100, 80, 600, 400} << true << QRect(100, 80, 600, 400);
    QTest::newRow("on the second: kept")
        << QList<int>{2000, 100, 600, 400} << true << QRect(2000, 100, 600, 400);
    QTest::newRow("partly off, grip visible: kept")
        << QList<int>{1800, 500, 600, 400} << true << QRect(1800, 500, 600, 400);
    // Left 5000 lies past both screens, which end at 3200; the window moves onto the primary,
    // keeping its top and size, with x = 1920 - 600 = 1320 so its right edge meets the primary's.
    QTest::newRow("screen gone: onto the primary")
        << QList<int>{5000, 100, 600, 400} << true << QRect(1320, 100, 600, 400);
    QTest::newRow("far up and left")
        << QList<int>{-50000, -50000, 600, 400} << true << QRect(0, 0, 600, 400);
    // A top of -30 is moved down to 0, so the top edge is back on the screen; left and size are
    // kept.
    QTest::newRow("top edge above the screen")
        << QList<int>{100, -30, 600, 400} << true << QRect(100, 0, 600, 400);
    QTest::newRow("larger than the screen")
        << QList<int>{10, 10, 99999, 99999} << true << QRect(10, 10, 1920, 1040);
    // Everything at INT32_MAX lands at the primary's origin with its size capped at the primary's
    // 1920 x 1040.
    QTest::newRow("extreme values")
        << QList<int>{kMax, kMax, kMax, kMax} << true << QRect(0, 0, 1920, 1040);
    // Sizes below the minimum of 300 become 300 x 300, and the far-off position falls back to 0,
    // 0.
    QTest::newRow("most negative values")
        << QList<int>{kDef + 1, kDef + 1, kDef + 1, kDef + 1} << true << QRect(0, 0, 300, 300);
    QTest::newRow("negative size")
        << QList<int>{100, 100, -5, -7} << true << QRect(100, 100, 300, 300);
  }
  void storedRectanglesComeBackOntoAScreen() {
    QFETCH(QList<int>, stored);
    QFETCH(bool, positioned);
    QFETCH(QRect, placed);
    WindowRect rect{stored[0], stored[1], stored[2], stored[3]};
    QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1000)};
    // Arguments: the stored rectangle, the screens with the primary first, the default size 760 x
    // 600, and the minimum side 300.
    WindowPlacement place = PlaceWindowRect(rect, screens, QSize(760, 600), 300);
    QCOMPARE(place.positioned, positioned);
    QCOMPARE(place.size, placed.size());
    // An unpositioned result leaves the place to the window manager, so only the size is compared
    // then.
    if (positioned) QCOMPARE(place.position, placed.topLeft());
  }

  // Whatever the store holds, the program starts: values of the wrong length
  // or type are ignored, and a valid block with absurd fields opens a usable
  // window on the screen.
  void anyStoredValueStartsTheProgram_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    // Starts from the current block so the encoding has a valid length and only the listed fields
    // are absurd.
    ConfigBlock absurd = configBlock;
    absurd.windowRect = {INT32_MAX, INT32_MIN + 1, INT32_MAX, INT32_MAX};
    absurd.editorFont.height = INT32_MIN;
    absurd.editorFont.weight = INT32_MIN;
    absurd.editorFont.pitchAndFamily = 0xFF;
    // With no terminator in the face name, the accepted row expects 32 'X' characters as the
    // family (checked below).
    std::memset(absurd.editorFont.faceName, 'X', sizeof absurd.editorFont.faceName);  // no zero
    std::memset(absurd.flags, 0xFF, sizeof absurd.flags);
    QTest::newRow("absurd fields") << QVariant(EncodeConfigValue(absurd)) << true;
    QTest::newRow("empty") << QVariant(QByteArray()) << false;
    QTest::newRow("95 bytes") << QVariant(EncodeConfigValue(configBlock).left(95)) << false;
    // 4 << 20 bytes, that is 4 MiB of 0xFF.
    QTest::newRow("4 MB") << QVariant(QByteArray(4 << 20, '\xff')) << false;
    QTest::newRow("text") << QVariant(QString("Config")) << false;
    QTest::newRow("list") << QVariant(QStringList{"a", "b"}) << false;
  }
  void anyStoredValueStartsTheProgram() {
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    // The raw value is written under the configuration's value name, then loaded as the program
    // would at start.
    OpenConfigKey()->setValue(kConfigValueName, value);
    LoadConfig(&configBlock);
    ConfigBlock defaults;
    // Keeps the loaded block, then compares it with a freshly reset block: equal means the value
    // was rejected and defaults kept; the loaded block is then copied back so the window opens
    // with it.
    std::memcpy(&defaults, &configBlock, sizeof defaults);
    preferences = Preferences{};
    QCOMPARE(std::memcmp(&defaults, &configBlock, sizeof defaults) == 0, !accepted);
    std::memcpy(&configBlock, &defaults, sizeof defaults);

    MainWindow window(&preferences, &services);
    window.show();
    QApplication::processEvents();
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Even absurd rectangles put the window's top-left on the primary screen and the window within
    // its size.
    QVERIFY(screen.contains(window.geometry().topLeft()));
    QVERIFY(window.width() <= screen.width() && window.height() <= screen.height());
    if (accepted) QCOMPARE(window.editor()->font().family(), QString(32, 'X'));
    window.editor()->setPlainText("z = p;");
    window.pages()->setCurrentIndex(kChartPage);
    // Editing and switching to the chart page under these values must raise no message.
    QVERIFY(dialogs->messages.empty());
  }

  void fontDescriptionRoundTrips() {
    QFont font("DejaVu Serif");
    font.setPixelSize(21);
    font.setItalic(true);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::Serif);
    // A 21-pixel DemiBold font is stored as height -21 and weight 600, and converts back to the
    // same family, size, italic and weight.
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
