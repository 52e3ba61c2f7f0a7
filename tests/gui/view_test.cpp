// The View menu: styles and their frames, the choices kept in the settings
// store, fitting, zoom, turning by keys and the reset.
#include <QAction>
#include <QComboBox>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cstring>
#include <memory>

#include "config/store/config_store.h"
#include "evaluation/pipeline.h"
#include "gui_test.h"
#include "shell/main_window.h"
#include "tests/support/allocation_filter.h"

namespace qurve::test {

class ViewTest : public WindowSuite {
  Q_OBJECT
 private:
  std::unique_ptr<QTemporaryDir> store;
  QWidget* canvas() { return window->chartView()->canvas(); }

 private slots:
  void init() {
    store = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store->path());
    OpenWindow();
  }
  void cleanup() {
    CloseWindow();
    store.reset();
  }

  // Each style draws into its frame, checks its entries, sets the toolbar's
  // box, and is what the next window starts with; the configuration value
  // stays as it was.
  void stylesAreShownCheckedAndKept() {
    SelectChartWith("z = sin(p) * cos(q) * 3;");
    QVERIFY(window->RunCommand(kCommandStyleShaded));
    QCOMPARE(CurrentChartView(shownChart()).style.style, ViewStyle::kShaded);
    QVERIFY(ChartFrame32(shownChart()).pixels);
    QVERIFY(window->commandAction(kCommandStyleShaded)->isChecked());
    QVERIFY(!window->commandAction(kCommandStyleWireNet)->isChecked());
    QCOMPARE(window->findChild<QComboBox*>("styleBox")->currentIndex(), 2);
    QImage shot = canvas()->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    QVERIFY2(colours.size() > 50, "cells coloured by height and lit");
    QVERIFY(window->RunCommand(kCommandMapDiverging));
    QVERIFY(window->RunCommand(kCommandAxisValues));
    QCOMPARE(OpenConfigKey()->value("View/style").toString(), QString("shaded"));
    QVERIFY(!OpenConfigKey()->contains("Config"));

    CloseWindow();
    OpenWindow();
    QCOMPARE(CurrentChartView(shownChart()).style.style, ViewStyle::kShaded);
    QCOMPARE(CurrentChartView(shownChart()).style.colourMap, ColourMap::kDiverging);
    QVERIFY(CurrentChartView(shownChart()).axisValues);
    QVERIFY(window->commandAction(kCommandMapDiverging)->isChecked());

    window->findChild<QComboBox*>("styleBox")->activated(0);
    QCOMPARE(CurrentChartView(shownChart()).style.style, ViewStyle::kWireNet);
    QVERIFY(window->commandAction(kCommandStyleWireNet)->isChecked());
  }

  // A style whose frame cannot be had is not replaced by another: the chart
  // keeps the style, shows no picture but says why, and draws the style as
  // soon as the memory is there.
  void styleWithoutMemorySaysSo() {
    SelectChartWith("z = sin(p) * cos(q) * 3;");
    {
      test_support::RefuseAllocationsFrom refuse(100000);  // the 32-bit frame
      QVERIFY(window->RunCommand(kCommandStyleShaded));
    }
    QCOMPARE(CurrentChartView(shownChart()).style.style, ViewStyle::kShaded);
    QVERIFY(ChartDrawFailed(shownChart()));
    QImage shot = canvas()->grab().toImage();
    const ChartColours colours = shownChart().colours;
    QSet<QRgb> seen;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) seen.insert(shot.pixel(x, y) | 0xFF000000u);
    QVERIFY2(!seen.contains(colours.wire | 0xFF000000u), "no wire net in its place");
    QVERIFY2(seen.contains(colours.grid | 0xFF000000u), "the text says why");

    QVERIFY(window->RunCommand(kCommandStyleShaded));
    QVERIFY(!ChartDrawFailed(shownChart()));
    QVERIFY(ChartFrame32(shownChart()).pixels);
  }

  // A surface that runs off the chart in True proportions is said so in the
  // status bar with the keys that show all of it (only the box for a part
  // behind the eye); the note goes once the picture holds the surface. B
  // (on the chart) shows the box. Proportions and the box's height are the
  // next window's too; B is the editor's on the Formula page.
  void proportionsNoteBoxAndHeight() {
    auto message = [this] { return window->statusBar()->currentMessage(); };
    SelectChartWith("z = p;");  // the raised side runs off the chart
    QCOMPARE(message(), QString("Part of the surface is outside the chart: F fits it, B shows it "
                                "in a box"));
    QVERIFY(window->RunCommand(kCommandFitToWindow));
    QVERIFY(message().isEmpty());
    auto draw = [this](const char* formula) {
      window->editor()->setPlainText(formula);
      QVERIFY(window->RunCommand(kCommandRebuild));
    };
    draw("z = sin(p) * cos(q);");  // the usual picture: no note
    QVERIFY(message().isEmpty());
    draw("z = p * p + q * q;");  // up past the eye
    QCOMPARE(message(),
             QString("Part of the surface is behind the eye: B shows all of it in a box"));
    QVERIFY(window->commandAction(kCommandProportionsTrue)->isChecked());

    canvas()->setFocus();
    QTest::keyClick(window.get(), Qt::Key_B);
    QCOMPARE(CurrentChartView(shownChart()).proportions.kind, Proportions::kBox);
    QVERIFY(window->commandAction(kCommandProportionsBox)->isChecked());
    QVERIFY(!window->commandAction(kCommandProportionsTrue)->isChecked());
    QVERIFY(message().isEmpty());
    dialogs->integers = {150};
    QVERIFY(window->RunCommand(kCommandBoxHeight));
    QCOMPARE(shownChart().box.view.axis[2].half, int32_t(1.5 * kBoxHalfWidth));

    CloseWindow();
    OpenWindow();
    QCOMPARE(OpenConfigKey()->value("View/proportions").toString(), QString("box"));
    QCOMPARE(CurrentChartView(shownChart()).proportions.kind, Proportions::kBox);
    QCOMPARE(CurrentChartView(shownChart()).proportions.boxHeight, 1.5);
    window->pages()->setCurrentIndex(kFormulaPage);
    QVERIFY(!window->commandAction(kCommandProportionsBox)->isEnabled());
  }

  // Fit, wheel, arrows and Home change the view and never the formula's
  // settings; F and Home are the editor's keys on the Formula page.
  void fitZoomTurnAndResetChangeOnlyTheView() {
    SelectChartWith("z = p * q / 4;");
    SettingsBlock before = shownChart().working();
    QVERIFY(window->commandAction(kCommandFitToWindow)->isEnabled());
    QVERIFY(window->RunCommand(kCommandFitToWindow));
    ViewZoom fitted = CurrentChartView(shownChart()).zoom;
    QVERIFY(!IsPlainZoom(fitted));

    QWheelEvent wheel(QPointF(20, 20), canvas()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas(), &wheel);
    QCOMPARE(CurrentChartView(shownChart()).zoom.zoom, fitted.zoom * 1.125 * 1.125);
    QTest::keyClick(canvas(), Qt::Key_Right);
    QTest::keyClick(canvas(), Qt::Key_Up);
    QCOMPARE(shownChart().view.alpha, 128 + 16);
    QCOMPARE(shownChart().view.beta, 128 - 16);
    QVERIFY(window->RunCommand(kCommandResetView));
    QCOMPARE(shownChart().view.alpha, 128);
    QCOMPARE(shownChart().view.beta, 128);
    QVERIFY(IsPlainZoom(CurrentChartView(shownChart()).zoom));
    QVERIFY(std::memcmp(&before, &shownChart().working(), sizeof before) == 0);

    window->pages()->setCurrentIndex(kFormulaPage);
    QVERIFY(!window->commandAction(kCommandFitToWindow)->isEnabled());
    QVERIFY(!window->commandAction(kCommandResetView)->isEnabled());
  }
};

QURVE_GUI_SUITE(ViewTest);

}  // namespace qurve::test

#include "view_test.moc"
