// The property sheet through the Properties command: its pages edit copies,
// OK writes them back and brings the chart up to date, Cancel changes
// nothing, and the sheet opens where it was last left.
#include "shell/properties.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "config/settings.h"
#include "config/store/config_store.h"
#include "evaluation/pipeline.h"
#include "gui_test.h"
#include "runtime/slots.h"
#include "shell/help_window.h"
#include "shell/main_window.h"
#include "shell/properties_pages.h"

namespace qurve::test {

namespace {

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The settings records the sheet may change, as they stand.
struct Records {
  Records(const Chart& chart, const Preferences& preferences)
      : config(preferences.configBlock),
        defaults(chart.defaults),
        working(chart.working()),
        buffers(chart.bufferSizes),
        animation(preferences.animationSettings) {}
  ConfigBlock config;
  SettingsBlock defaults;
  SettingsBlock working;
  BufferSizes buffers;
  AnimationSettings animation;
  bool operator==(const Records& o) const {
    return SameBytes(config, o.config) && SameBytes(defaults, o.defaults) &&
           SameBytes(working, o.working) && SameBytes(buffers, o.buffers) &&
           SameBytes(animation, o.animation);
  }
};

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

bool Shows(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour) return true;
  return false;
}

}  // namespace

class PropertiesTest : public WindowSuite {
  Q_OBJECT
 private:
  // What the fake choosers answer: nothing (cancelled) or a choice.
  std::optional<QColor> colourAnswer;
  std::optional<QFont> fontAnswer;
  std::vector<QColor> colourOffers;  // initial colour of each colour chooser
  std::vector<QRgb> customSeen;      // custom colour 0 as each colour chooser got it

  // Runs the Properties command; `work` operates the sheet and returns how
  // it closes (Accepted for OK).
  void RunSheet(const std::function<int(PropertySheet*)>& work) {
    services.runPropertySheet = work;
    window->commandAction(kCommandProperties)->trigger();
  }
  template <typename W>
  static W* Find(PropertySheet* sheet, const char* name) {
    W* widget = sheet->findChild<W*>(QString::fromLatin1(name));
    if (!widget) qFatal("no widget %s", name);
    return widget;
  }
  // What a user does: clears the field and types the text.
  static void Type(PropertySheet* sheet, const char* field, const QString& text) {
    QLineEdit* edit = Find<QLineEdit>(sheet, field);
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  void ShowChart(const QString& formula) {
    SelectChartWith(formula);
    QVERIFY(dialogs->messages.empty());
    QVERIFY(ChartReady(shownChart()));
  }
  // Changes something on every page.
  void EditEveryPage(PropertySheet* sheet) {
    colourAnswer = QColor(255, 0, 0);
    Find<QToolButton>(sheet, "wireButton")->click();
    QFont courier(QStringLiteral("Courier"));
    courier.setPixelSize(17);
    courier.setUnderline(true);
    fontAnswer = courier;
    Find<QPushButton>(sheet, "browse")->click();
    Find<QCheckBox>(sheet, "friendlySyntax")->click();
    Type(sheet, "xmid", "1.5");
    Type(sheet, "pmax", "2.5");
    Type(sheet, "pgran", "500");
    Type(sheet, "tmax", "3000000000");
    Type(sheet, "stack", "100000");
    Find<QSlider>(sheet, "alpha")->setValue(-7);
    Find<QSlider>(sheet, "speed")->setValue(5);
    sheet->pages()->setCurrentIndex(kAnimationProperties);
  }

 private slots:
  void init() {
    services.sheetMemory = SheetMemory{};
    OpenWindow();
    colourAnswer.reset();
    fontAnswer.reset();
    colourOffers.clear();
    customSeen.clear();
    services.dialogs.chooseColour = [this](QWidget*, const QColor& initial, QRgb* custom,
                                           QColor* chosen) {
      colourOffers.push_back(initial);
      customSeen.push_back(custom[0]);
      custom[0] = qRgb(1, 2, 3);  // the user defines a custom colour
      if (colourAnswer) *chosen = *colourAnswer;
      return colourAnswer.has_value();
    };
    services.dialogs.chooseFont = [this](QWidget*, const QFont&, QFont* chosen) {
      if (fontAnswer) *chosen = *fontAnswer;
      return fontAnswer.has_value();
    };
  }
  void cleanup() {
    CloseWindow();
    services.runPropertySheet = [](PropertySheet* sheet) { return sheet->exec(); };
  }

  // The first page on the first run, then the page last made active,
  // whether the run before ended with OK or Cancel.
  void opensOnTheFirstPageThenWhereItWasLeft() {
    std::vector<int> opened;
    auto leaveOn = [&](int page, int result) {
      return [&opened, page, result](PropertySheet* sheet) {
        opened.push_back(sheet->pages()->currentIndex());
        sheet->pages()->setCurrentIndex(page);
        return result;
      };
    };
    RunSheet([&](PropertySheet* sheet) {
      QStringList captions;
      for (int i = 0; i < sheet->pages()->count(); ++i) captions << sheet->pages()->tabText(i);
      [&] {
        QCOMPARE(captions.join(' '), QString("Chart Formula Defaults Buffers Animation About"));
        QCOMPARE(sheet->buttons()->standardButtons(),
                 QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(sheet->parentWidget(), static_cast<QWidget*>(window.get()));
      }();
      return leaveOn(kDefaultsProperties, QDialog::Rejected)(sheet);
    });
    RunSheet(leaveOn(kBuffersProperties, QDialog::Accepted));
    RunSheet(leaveOn(kAboutProperties, QDialog::Rejected));
    RunSheet(leaveOn(kChartProperties, QDialog::Rejected));
    QCOMPARE(opened, (std::vector<int>{kChartProperties, kDefaultsProperties, kBuffersProperties,
                                       kAboutProperties}));
  }

  void cancelChangesNothing() {
    Records before(shownChart(), preferences);
    QFont editorFont = window->editor()->font();
    RunSheet([&](PropertySheet* sheet) {
      EditEveryPage(sheet);
      return int(QDialog::Rejected);
    });
    QVERIFY(Records(shownChart(), preferences) == before);
    QCOMPARE(window->editor()->font(), editorFont);
    QCOMPARE(services.sheetMemory.startPage, int(kAnimationProperties));
  }

  // Everything lands in its record; the chart on screen keeps its working
  // settings, and the next run shows the values as stored, clamped ones
  // included.
  void okWritesEveryPageBack() {
    Records before(shownChart(), preferences);
    RunSheet([&](PropertySheet* sheet) {
      EditEveryPage(sheet);
      return int(QDialog::Accepted);
    });
    QVERIFY(FriendlySyntax(configBlock));
    QVERIFY(SameBytes(configBlock.palette[kWire], PaletteEntry{0, 0, 255, 0}));
    QVERIFY(SameBytes(configBlock.palette[kGrid], before.config.palette[kGrid]));
    QCOMPARE(QString(configBlock.editorFont.faceName), QString("Courier"));
    QCOMPARE(configBlock.editorFont.underline, uint8_t(1));
    QCOMPARE(window->editor()->font().family(), QString("Courier"));
    QCOMPARE(window->editor()->font().pixelSize(), 17);
    QCOMPARE(shownChart().defaults.xmid, 192);
    QCOMPARE(ToLongDouble(shownChart().defaults.pmax), 2.5L);
    QCOMPARE(shownChart().defaults.pgran, 200);
    QCOMPARE(shownChart().defaults.tmax, 2147483647);
    QCOMPARE(shownChart().bufferSizes.stackSize, 65536u);
    QCOMPARE(animationSettings.alphaSpeed, -7);
    QCOMPARE(animationSettings.speed, 5);
    QVERIFY(SameBytes(shownChart().working(), before.working));

    RunSheet([&](PropertySheet* sheet) {
      [&] {
        QCOMPARE(sheet->pages()->currentIndex(), int(kAnimationProperties));
        QCOMPARE(Find<QLineEdit>(sheet, "pgran")->text(), QString("200"));
        QCOMPARE(Find<QLineEdit>(sheet, "tmax")->text(), QString("2147483647"));
        QVERIFY(Find<QLineEdit>(sheet, "xmid")->text().startsWith("1.49999999"));
        QCOMPARE(Find<QLineEdit>(sheet, "faceName")->text(), QString("Courier"));
        QVERIFY(Find<QCheckBox>(sheet, "friendlySyntax")->isChecked());
        QCOMPARE(Find<QLabel>(sheet, "alphaValue")->text(), QString("-7"));
      }();
      return int(QDialog::Rejected);
    });
  }

  // Colours, font and Friendly syntax outlive the program through the stored
  // configuration; the other pages are back to their defaults at the next
  // start.
  void onlyColoursFontAndFriendlySyntaxAreStored() {
    QTemporaryDir store;
    QVERIFY(store.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
    RunSheet([&](PropertySheet* sheet) {
      EditEveryPage(sheet);
      return int(QDialog::Accepted);
    });
    ConfigBlock accepted = configBlock;
    SaveConfig(configBlock);
    CloseWindow();
    OpenWindow();  // the next start: settings at their defaults, then the stored ones
    LoadConfig(&configBlock);
    QVERIFY(SameBytes(configBlock.palette, accepted.palette));
    QVERIFY(SameBytes(configBlock.editorFont, accepted.editorFont));
    QVERIFY(FriendlySyntax(configBlock));
    QVERIFY(SameBytes(shownChart().defaults, DefaultSettingsBlock()));
    QVERIFY(SameBytes(shownChart().bufferSizes, kDefaultBufferSizes));
    QVERIFY(SameBytes(animationSettings, kDefaultAnimation));
  }

  // Whole numbers are clamped into their range or, when the text is not
  // one, keep the last value; the text stays as typed either way. Every
  // keystroke is read, so a number typed digit by digit passes through its
  // prefixes ("4294967296" is over the limit only at its last digit).
  void integerFieldsClampAndKeepTheirText() {
    struct Case {
      const char* field;
      const char* typed;
      int64_t stored;
    };
    const Case cases[] = {
        {"pgran", "500", 200},
        {"pgran", "1", 2},
        {"pgran", " 77 ", 77},
        {"pgran", "abc", 77},
        {"pgran", "-5", 77},
        {"pgran", "4294967296", 200},
        {"qgran", "0", 2},
        {"tmax", "3000000000", 2147483647},
        {"tmax", "12", 12},
        {"tmax", "", 12},
        {"operator", "100", 1024},
        {"conversion", "100000", 65536},
        {"data", "4096", 4096},
        {"data", "4k", 1024},
        {"executable", "65537", 65536},
        {"break", "1024", 1024},
    };
    auto stored = [](const SheetCopies& c, const char* field) -> int64_t {
      const SettingsBlock& s = c.sheetSettings;
      const BufferSizes& b = c.sheetBufferSizes;
      const std::pair<const char*, int64_t> values[] = {
          {"pgran", s.pgran},
          {"qgran", s.qgran},
          {"tmax", s.tmax},
          {"operator", b.operatorSize},
          {"conversion", b.conversionSize},
          {"break", b.breakSize},
          {"executable", b.executableSize},
          {"data", b.dataSize},
      };
      for (const auto& [name, value] : values)
        if (std::strcmp(name, field) == 0) return value;
      qFatal("unknown field %s", field);
    };
    RunSheet([&](PropertySheet* sheet) {
      [&] {
        for (const Case& c : cases) {
          Type(sheet, c.field, QString::fromLatin1(c.typed));
          QVERIFY2(stored(sheet->copies(), c.field) == c.stored, c.typed);
          QCOMPARE(Find<QLineEdit>(sheet, c.field)->text(), QString::fromLatin1(c.typed));
        }
      }();
      return int(QDialog::Accepted);
    });
    QCOMPARE(shownChart().defaults.pgran, 200);
    QCOMPARE(shownChart().bufferSizes.operatorSize, 1024u);
  }

  // A decimal field keeps the value of the last text that read; the middle
  // point and scale are stored x 128 rounded to nearest, nothing is range
  // checked.
  void decimalFieldsKeepTheLastTextThatReads() {
    RunSheet([&](PropertySheet* sheet) {
      const SettingsBlock& s = sheet->copies().sheetSettings;
      [&] {
        Type(sheet, "xmid", "1.5");
        QCOMPARE(s.xmid, 192);
        Type(sheet, "xmid", "1.5x");
        QCOMPARE(s.xmid, 192);
        QCOMPARE(Find<QLineEdit>(sheet, "xmid")->text(), QString("1.5x"));
        Type(sheet, "xmid", "");
        QCOMPARE(s.xmid, 192);
        Type(sheet, "ymid", "0.0039");
        QCOMPARE(s.ymid, 0);
        Type(sheet, "zmid", "0.004");
        QCOMPARE(s.zmid, 1);
        Type(sheet, "scale", "-3");
        QCOMPARE(s.scale, -384);
        Type(sheet, "pmin", "12.5");
        Type(sheet, "pmin", "-");
        QCOMPARE(ToLongDouble(s.pmin), 12.5L);
        Type(sheet, "qmax", "-0");
        QVERIFY(std::signbit(ToLongDouble(s.qmax)));
      }();
      return int(QDialog::Accepted);
    });
    QCOMPARE(shownChart().defaults.scale, -384);
    QCOMPARE(ToLongDouble(shownChart().defaults.pmin), 12.5L);
  }

  // A text that is not taken as typed is explained under the fields, and
  // the field shows red until its text is taken; a scale of 0, which would
  // shrink the chart to a point, is refused.
  void fieldsExplainWhatTheyDidNotTake() {
    RunSheet([&](PropertySheet* sheet) {
      const SettingsBlock& s = sheet->copies().sheetSettings;
      auto notesOf = [sheet](int page) {
        return sheet->pages()->widget(page)->findChild<QLabel*>("fieldNotes");
      };
      QLabel* notes = notesOf(kDefaultsProperties);
      QLineEdit* scale = Find<QLineEdit>(sheet, "scale");
      [&] {
        sheet->show();
        sheet->pages()->setCurrentIndex(kDefaultsProperties);
        QVERIFY(!notes->isVisible());
        Type(sheet, "scale", "0");
        QCOMPARE(s.scale, 2560);
        QCOMPARE(notes->text(),
                 QString("Scale: 0 would shrink the chart to a point; it stays 20."));
        QVERIFY(notes->isVisible());
        QVERIFY(scale->palette().color(QPalette::Text) !=
                notes->parentWidget()->palette().color(QPalette::Text));
        Type(sheet, "scale", "0.001");  // 0.128 rounds to 0
        QCOMPARE(s.scale, 2560);
        Type(sheet, "pgran", "1000");
        QCOMPARE(s.pgran, 200);
        QCOMPARE(notes->text(),
                 QString("Scale: 0.001 would shrink the chart to a point; it stays 20.\n"
                         "PGran: 1000 is more than 200; 200 is used."));
        Type(sheet, "scale", "12.5");
        QCOMPARE(s.scale, 1600);
        QCOMPARE(scale->palette().color(QPalette::Text),
                 notes->parentWidget()->palette().color(QPalette::Text));
        QCOMPARE(notes->text(), QString("PGran: 1000 is more than 200; 200 is used."));
        Type(sheet, "pgran", "50");
        QVERIFY(!notes->isVisible());
        Type(sheet, "pmin", "-2x");
        QCOMPARE(notes->text(), QString("PMin: \"-2x\" is not a number; it stays -2."));
        Type(sheet, "xmid", "99999999");
        QCOMPARE(notes->text(), QString("PMin: \"-2x\" is not a number; it stays -2.\n"
                                        "XMid: 99999999 is out of range; -16777216 is used."));
        sheet->pages()->setCurrentIndex(kBuffersProperties);
        Type(sheet, "stack", "100");
        QCOMPARE(notesOf(kBuffersProperties)->text(),
                 QString("Stack: 100 is less than 1024; 1024 is used."));
      }();
      return int(QDialog::Accepted);
    });
    QCOMPARE(shownChart().defaults.scale, 1600);
  }

  // The fields whose meaning their names do not tell say it when pointed at.
  void speedsAndBuffersExplainThemselves() {
    RunSheet([&](PropertySheet* sheet) {
      [&] {
        for (const char* name : {"alpha", "beta", "speed"})
          QVERIFY2(Find<QSlider>(sheet, name)->toolTip().contains("tick"), name);
        QVERIFY(Find<QSlider>(sheet, "alpha")->toolTip().contains("vertical axis"));
        QVERIFY(Find<QSlider>(sheet, "beta")->toolTip().contains("tilts"));
        for (const char* name :
             {"operator", "conversion", "break", "executable", "data", "stack"}) {
          QString tip = Find<QLineEdit>(sheet, name)->toolTip();
          QVERIFY2(tip.contains("Bytes") && tip.contains("Enlarge"), name);
        }
      }();
      return int(QDialog::Rejected);
    });
  }

  // F1 opens the manual at the page shown.
  void f1OpensThePagesPartOfTheManual() {
    RunSheet([&](PropertySheet* sheet) {
      [&] {
        sheet->show();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        sheet->pages()->setCurrentIndex(kBuffersProperties);
        QLineEdit* field = Find<QLineEdit>(sheet, "data");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        auto* help = sheet->findChild<HelpWindow*>();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->browser()->source().fragment(), QString("properties-buffers"));
      }();
      return int(QDialog::Rejected);
    });
  }

  // A field left alone keeps its value to the last bit, even where its text
  // cannot say all of it.
  void untouchedFieldsKeepTheirExactValues() {
    shownChart().defaults.pmin = FromLongDouble(0.1L);
    shownChart().defaults.qmax = FromLongDouble(-1.0L / 3);
    SettingsBlock before = shownChart().defaults;
    RunSheet([](PropertySheet* sheet) {
      sheet->pages()->setCurrentIndex(kDefaultsProperties);
      return int(QDialog::Accepted);
    });
    QVERIFY(SameBytes(shownChart().defaults, before));
  }

  void slidersShowTheirValues() {
    RunSheet([&](PropertySheet* sheet) {
      [&] {
        const struct {
          const char* name;
          int low, high, value;
        } sliders[] = {{"alpha", -20, 20, 2}, {"beta", -20, 20, 0}, {"speed", 1, 20, 19}};
        for (const auto& s : sliders) {
          QSlider* slider = Find<QSlider>(sheet, s.name);
          QLabel* readOut = Find<QLabel>(sheet, (QByteArray(s.name) + "Value").constData());
          QCOMPARE(slider->minimum(), s.low);
          QCOMPARE(slider->maximum(), s.high);
          QCOMPARE(slider->tickInterval(), 4);
          QCOMPARE(slider->value(), s.value);
          QCOMPARE(readOut->text(), QString::number(s.value));
          slider->setFocus();
          QTest::keyClick(slider, Qt::Key_End);
          QCOMPARE(readOut->text(), QString::number(s.high));
        }
        QCOMPARE(sheet->copies().sheetAnimation.betaSpeed, 20);
      }();
      return int(QDialog::Rejected);
    });
    QCOMPARE(animationSettings.betaSpeed, 0);
  }

  // The read-outs count the grid of the chart last built and the buffer
  // sizes as now edited, recomputed when the page becomes active.
  void aboutCountsTheChart() {
    ShowChart("z = p;");
    const uint64_t frameBytes =
        uint64_t(ChartFrame(shownChart()).width) * uint64_t(ChartFrame(shownChart()).height);
    QVERIFY(frameBytes > 0);
    services.sheetMemory.startPage = kAboutProperties;  // the sheet opens where it was left
    RunSheet([&](PropertySheet* sheet) {
      [&] {
        QLabel* vertices = Find<QLabel>(sheet, "vertexCount");
        QLabel* memory = Find<QLabel>(sheet, "allocatedMemory");
        QCOMPARE(vertices->text(), QString("4140"));
        QCOMPARE(memory->text(), QString::number(4140 * 24 + 6 * 1024 + frameBytes));
        sheet->pages()->setCurrentIndex(kBuffersProperties);
        Type(sheet, "executable", "2048");
        sheet->pages()->setCurrentIndex(kAboutProperties);
        QCOMPARE(memory->text(), QString::number(4140 * 24 + 7 * 1024 + frameBytes));
      }();
      return int(QDialog::Rejected);
    });
    window->pages()->setCurrentIndex(kFormulaPage);
    ShowChart("pgran = 10; qgran = 5; z = p;");
    RunSheet([&](PropertySheet* sheet) {
      [&] { QCOMPARE(Find<QLabel>(sheet, "vertexCount")->text(), QString("94")); }();
      return int(QDialog::Rejected);
    });
  }

  // With the chart shown, OK starts the time again at 0, evaluates, draws
  // and repaints at once in the new colours; a new scale waits for the next
  // rebuild.
  void okRedrawsTheShownChartAtOnce() {
    ShowChart("tmax = 5; z = p * t;");
    std::vector<uint8_t> atZero(
        ChartFrame(shownChart()).pixels,
        ChartFrame(shownChart()).pixels +
            ChartFrame(shownChart()).width * ChartFrame(shownChart()).height);
    window->chartView()->SetTimeStep(3);
    QVERIFY(!std::equal(atZero.begin(), atZero.end(), ChartFrame(shownChart()).pixels));
    PaintCounter counter;
    window->chartView()->canvas()->installEventFilter(&counter);

    RunSheet([&](PropertySheet* sheet) {
      colourAnswer = QColor(255, 0, 0);
      Find<QToolButton>(sheet, "wireButton")->click();
      Type(sheet, "scale", "5");
      return int(QDialog::Accepted);
    });
    QVERIFY(counter.paints > 0);  // before any event is processed
    QCOMPARE(window->chartView()->timeBar()->value(), 0);
    QCOMPARE(window->chartView()->state().timeStep, 0);
    QCOMPARE(ToLongDouble(shownChart().arena.variables.t), 0.0L);
    QVERIFY(std::equal(atZero.begin(), atZero.end(), ChartFrame(shownChart()).pixels));
    QVERIFY(Shows(window->chartView()->canvas()->grab().toImage(), qRgb(255, 0, 0)));
    QCOMPARE(shownChart().defaults.scale, 640);
    QCOMPARE(shownChart().working().scale, 2560);
  }

  // The choosers start from the sheet's copies; a cancelled one changes
  // nothing; the custom colours carry over to the next run of the sheet.
  void choosersStartFromTheCopies() {
    RunSheet([&](PropertySheet* sheet) {
      [&] {
        Find<QToolButton>(sheet, "gridButton")->click();  // cancelled
        QCOMPARE(sheet->copies().sheetColours[kGrid], qRgb(255, 255, 0));
        Find<QPushButton>(sheet, "browse")->click();  // cancelled
        QCOMPARE(Find<QLineEdit>(sheet, "faceName")->text(), QString("Arial"));
        colourAnswer = QColor(10, 20, 30);
        Find<QToolButton>(sheet, "backgroundButton")->click();
        QCOMPARE(sheet->copies().sheetColours[kBackground], qRgb(10, 20, 30));
        QCOMPARE(Find<QFrame>(sheet, "backgroundSwatch")->palette().color(QPalette::Window),
                 QColor(10, 20, 30));
      }();
      return int(QDialog::Rejected);
    });
    RunSheet([&](PropertySheet* sheet) {
      Find<QToolButton>(sheet, "backgroundButton")->click();
      return int(QDialog::Rejected);
    });
    QCOMPARE(colourOffers.size(), size_t(3));
    QCOMPARE(colourOffers[0], QColor(255, 255, 0));  // grid
    QCOMPARE(colourOffers[1], QColor(0, 0, 128));    // background
    QCOMPARE(colourOffers[2], QColor(0, 0, 128));    // cancelled run kept nothing
    QCOMPARE(customSeen[0], qRgb(0, 0, 0));
    QCOMPARE(customSeen[2], qRgb(1, 2, 3));
  }

  // The real sheet and choosers run their own modal loops; a timer plays the
  // user inside them.
  void realDialogsRunModally() {
    auto message = services.dialogs.message;  // message boxes stay answered by the fakes
    services.dialogs = RealDialogs();
    services.dialogs.message = message;
    auto whenModal = [](const std::function<void(QWidget*)>& act) {
      QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
    };
    QColor chosen;
    QRgb custom[kCustomColourCount];
    std::fill(std::begin(custom), std::end(custom), qRgb(0, 0, 0));
    custom[5] = qRgb(9, 8, 7);
    whenModal([](QWidget* modal) {
      auto* dialog = qobject_cast<QColorDialog*>(modal);
      if (!dialog) return modal ? modal->close() : false;
      QColorDialog::setCustomColor(6, qRgb(4, 5, 6));
      dialog->setCurrentColor(QColor(11, 22, 33));
      dialog->accept();
      return true;
    });
    QVERIFY(ChooseColour(services.dialogs, window.get(), Qt::white, custom, &chosen));
    QCOMPARE(chosen, QColor(11, 22, 33));
    QCOMPARE(custom[5], qRgb(9, 8, 7));
    QCOMPARE(custom[6], qRgb(4, 5, 6));

    whenModal([](QWidget* modal) {
      auto* sheet = qobject_cast<PropertySheet*>(modal);
      if (!sheet) return modal ? modal->close() : false;
      sheet->findChild<QCheckBox*>("friendlySyntax")->click();
      sheet->buttons()->button(QDialogButtonBox::Ok)->click();
      return true;
    });
    window->commandAction(kCommandProperties)->trigger();
    QVERIFY(FriendlySyntax(configBlock));
  }

  // Every control of every page is inside its page and at least as large as
  // it needs to be to show its text. With QURVE_PROPERTIES_PICTURES naming a
  // folder, each page is also saved there as a picture to look at.
  void pagesShowEveryControlWhole() {
    const QString pictures = qEnvironmentVariable("QURVE_PROPERTIES_PICTURES");
    RunSheet([&](PropertySheet* sheet) {
      sheet->show();
      [&] {
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTabBar* tabs = sheet->pages()->tabBar();
        QVERIFY(tabs->rect().contains(tabs->tabRect(tabs->count() - 1)));
        for (int i = 0; i < sheet->pages()->count(); ++i) {
          sheet->pages()->setCurrentIndex(i);
          QWidget* page = sheet->pages()->currentWidget();
          QApplication::processEvents();
          for (QWidget* control : page->findChildren<QWidget*>()) {
            if (!control->isVisible() || control->inherits("QGroupBox")) continue;
            QRect inPage(control->mapTo(page, QPoint(0, 0)), control->size());
            QString name = sheet->pages()->tabText(i) + ": " + control->metaObject()->className() +
                           " " + control->objectName();
            QVERIFY2(page->rect().contains(inPage), qPrintable(name));
            QSize needed = control->minimumSizeHint();
            QVERIFY2(control->width() >= needed.width() && control->height() >= needed.height(),
                     qPrintable(name));
          }
          if (!pictures.isEmpty()) {
            sheet->grab().save(pictures + "/" + sheet->pages()->tabText(i) + ".png");
          }
        }
      }();
      return int(QDialog::Rejected);
    });
  }
};

QURVE_GUI_SUITE(PropertiesTest);

}  // namespace qurve::test

#include "properties_test.moc"
