// The chart page: turning by drags, the time scroll bar, the animation and
// painting the frame through the palette.
#include <QAction>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "gui_test.h"
#include "shell/main_window.h"

namespace qurve::test {

// Every slot runs between init and cleanup, so each test gets a freshly opened window and its own
// chart; nothing a test changes carries over into the next one.
class ChartViewTest : public WindowSuite {
  Q_OBJECT
 private:
  ChartView* chart() { return window->chartView(); }
  // QVERIFY only returns from this helper, so a message box here marks the test failed, but the
  // calling test still goes on to its next steps.
  void ShowChart(const QString& formula) {
    SelectChartWith(formula);
    QVERIFY(dialogs->messages.empty());
  }
  // sendEvent delivers the event synchronously to the canvas, so the chart's view and drag state
  // have already changed when this returns.
  void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
    QMouseEvent event(type, QPointF(at), chart()->canvas()->mapToGlobal(QPointF(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(chart()->canvas(), &event);
  }

 private slots:
  void init() { OpenWindow(); }
  void cleanup() { CloseWindow(); }

  // The rows show a left drag doubling the move, so 10 to the right gives an alpha of 20. A right
  // drag is taken 1:1 and goes on counting past the canvas edge: from x 50, a move of -70 ends at
  // -20.
  void dragsTurnTheView_data() {
    QTest::addColumn<int>("button");  // Qt::MouseButton
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<bool>("releasedBeforeMove");
    QTest::addColumn<int>("alphaChange");
    QTest::addColumn<int>("betaChange");
    QTest::newRow("left, 10 right: doubled")
        << int(Qt::LeftButton) << QPoint(10, 0) << false << 20 << 0;
    QTest::newRow("left, 5 down: doubled")
        << int(Qt::LeftButton) << QPoint(0, 5) << false << 0 << 10;
    QTest::newRow("right, 10 up") << int(Qt::RightButton) << QPoint(0, -10) << false << 0 << -10;
    QTest::newRow("right, left past the edge")
        << int(Qt::RightButton) << QPoint(-70, 0) << false << -70 << 0;
    QTest::newRow("button no longer held")
        << int(Qt::LeftButton) << QPoint(10, 10) << true << 0 << 0;
  }
  void dragsTurnTheView() {
    QFETCH(int, button);
    QFETCH(QPoint, move);
    QFETCH(bool, releasedBeforeMove);
    QFETCH(int, alphaChange);
    QFETCH(int, betaChange);
    ShowChart("z = p;");
    auto b = Qt::MouseButton(button);
    QPoint start(50, 40);
    ViewAngles before = shownChart().view;
    Mouse(QEvent::MouseButtonPress, b, b, start);
    // Without the button in the held state, the move ends the drag, so neither this move nor the
    // later one with the button held may turn the view.
    Qt::MouseButtons held = releasedBeforeMove ? Qt::NoButton : Qt::MouseButtons(b);
    Mouse(QEvent::MouseMove, Qt::NoButton, held, start + move);
    QCOMPARE(shownChart().view.alpha - before.alpha, alphaChange);
    QCOMPARE(shownChart().view.beta - before.beta, betaChange);
    // A move without the button ended the drag for good.
    if (releasedBeforeMove) {
      Mouse(QEvent::MouseMove, Qt::NoButton, b, start + move + QPoint(10, 0));
      QCOMPARE(shownChart().view.alpha, before.alpha);
    }
    Mouse(QEvent::MouseButtonRelease, b, Qt::NoButton, start + move);
    QCOMPARE(chart()->state().dragMode, uint8_t(0));
  }

  void scrollActionsClampToTheTimeRange_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("expected");
    QTest::newRow("page right from 3") << 3 << int(QAbstractSlider::SliderPageStepAdd) << 5;
    QTest::newRow("page left from 3") << 3 << int(QAbstractSlider::SliderPageStepSub) << 0;
    QTest::newRow("line right from 3") << 3 << int(QAbstractSlider::SliderSingleStepAdd) << 4;
    QTest::newRow("line left from 0") << 0 << int(QAbstractSlider::SliderSingleStepSub) << 0;
    QTest::newRow("line right from 5") << 5 << int(QAbstractSlider::SliderSingleStepAdd) << 5;
    QTest::newRow("to maximum: not a time change")
        << 3 << int(QAbstractSlider::SliderToMaximum) << 3;
  }
  void scrollActionsClampToTheTimeRange() {
    QFETCH(int, from);
    QFETCH(int, action);
    QFETCH(int, expected);
    ShowChart("tmax = 5; z = t;");
    QScrollBar* bar = chart()->timeBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 5);
    chart()->SetTimeStep(from);
    bar->triggerAction(QAbstractSlider::SliderAction(action));
    QCOMPARE(bar->value(), expected);
    if (action != QAbstractSlider::SliderToMaximum) QCOMPARE(chart()->state().timeStep, expected);
  }

  void thumbDraggingFollowsTheThumb() {
    ShowChart("tmax = 20; z = t;");
    QScrollBar* bar = chart()->timeBar();
    // While the slider is down, every position emits a SliderMove action, so the time step must
    // follow before the thumb is released.
    bar->setSliderDown(true);
    bar->setSliderPosition(12);  // tracking: a SliderMove action per position
    QCOMPARE(chart()->state().timeStep, 12);
    bar->setSliderDown(false);
    QCOMPARE(bar->value(), 12);
  }

  void ticksStepTheTimeAndTurn() {
    ShowChart("tmax = 3; z = t;");
    std::vector<int> steps;
    ViewAngles before = shownChart().view;
    for (int i = 0; i < 5; ++i) {
      chart()->AnimationTick();
      steps.push_back(chart()->state().timeStep);
    }
    // With tmax = 3 the step wraps from 3 back to 0. Each tick also turns alpha by 2, so five
    // ticks add 10.
    QCOMPARE(steps, (std::vector<int>{1, 2, 3, 0, 1}));
    QCOMPARE(chart()->timeBar()->value(), 1);
    QCOMPARE(shownChart().view.alpha, before.alpha + 5 * 2);  // default speeds 2 and 0
    QCOMPARE(shownChart().view.beta, before.beta);

    // An inactive window's tick must change neither the step nor the angle.
    window->shellState()->windowInactive = true;
    before = shownChart().view;
    chart()->AnimationTick();
    QCOMPARE(chart()->state().timeStep, 1);
    QCOMPARE(shownChart().view.alpha, before.alpha);
  }

  // Without tmax the bar is hidden and a tick only turns the view, so two ticks add 4 to alpha and
  // the step stays 0.
  void ticksWithoutTimeLengthOnlyTurn() {
    ShowChart("z = p;");
    QVERIFY(chart()->timeBar()->isHidden());
    int alpha = shownChart().view.alpha;
    chart()->AnimationTick();
    chart()->AnimationTick();
    QCOMPARE(chart()->state().timeStep, 0);
    QCOMPARE(shownChart().view.alpha, alpha + 4);
  }

  // The rows agree with a period of (21 - speed) × 16 ms, so speed 1 gives 20 × 16 = 320.
  void animateStartsAndStopsTheTimer_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("period");
    QTest::newRow("default 19") << 19 << 32;
    QTest::newRow("fastest 20") << 20 << 16;
    QTest::newRow("slowest 1") << 1 << 320;
  }
  void animateStartsAndStopsTheTimer() {
    QFETCH(int, speed);
    QFETCH(int, period);
    animationSettings.speed = speed;
    ShowChart("z = p;");
    QAction* animate = window->commandAction(kCommandAnimate);
    animate->trigger();
    QVERIFY(animate->isChecked());
    QVERIFY(chart()->animationTimer()->isActive());
    QCOMPARE(chart()->animationTimer()->interval(), period);
    animate->trigger();
    QVERIFY(!chart()->animationTimer()->isActive());
    QVERIFY(!chart()->state().animating);

    // StopAnimation must also uncheck the action, not only stop the timer.
    animate->trigger();
    chart()->StopAnimation();
    QVERIFY(!animate->isChecked());
    QVERIFY(!chart()->animationTimer()->isActive());
  }

  // The frame is shown through the palette as it is at the paint: a colour
  // change shows without drawing the scene again.
  void paintShowsTheFrameThroughThePalette() {
    ShowChart("z = p;");
    QImage shown = chart()->canvas()->grab().toImage();
    QCOMPARE(shown.pixel(1, 1), FrameColour(configBlock, kBackground));
    QCOMPARE(QColor(shown.pixel(1, 1)), QColor(0, 0, 128));
    // A palette entry's bytes run blue, green, red, so {0, 0, 200, 0} is painted as QColor(200, 0,
    // 0). The second grab shows it without evaluating the chart again.
    configBlock.palette[kBackground] = {0, 0, 200, 0};  // red
    shown = chart()->canvas()->grab().toImage();
    QCOMPARE(QColor(shown.pixel(1, 1)), QColor(200, 0, 0));
    // It is enough for any one pixel in the wire colour to show that the lines were painted.
    bool wire = false;
    for (int y = 0; y < shown.height() && !wire; ++y)
      for (int x = 0; x < shown.width() && !wire; ++x)
        wire = shown.pixel(x, y) == FrameColour(configBlock, kWire);
    QVERIFY(wire);
  }

  void resizeFollowsTheCanvas() {
    ShowChart("z = p;");
    window->resize(window->width() + 37, window->height() + 21);
    // processEvents lets the resize reach the canvas before its size is read.
    QApplication::processEvents();
    QSize canvas = chart()->canvas()->size();
    QCOMPARE(ChartFrame(shownChart()).height, canvas.height());
    // The frame width is the canvas width rounded up to a multiple of 4. A width of 401 gives (400
    // & ~3) + 4 = 404, and a width of 400 stays 400.
    QCOMPARE(ChartFrame(shownChart()).width, ((canvas.width() - 1) & ~3) + 4);
  }
};

QURVE_GUI_SUITE(ChartViewTest);

}  // namespace qurve::test

#include "chart_view_test.moc"
