// Evaluations that never end, and allocations that fail: the program stays
// usable, the formula stays in the editor, and nothing touches the chart
// while an evaluation runs.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "gui_test.h"
#include "runtime/block.h"
#include "runtime/status.h"
#include "shell/main_window.h"
#include "tests/support/allocation_filter.h"

namespace qurve::test {

namespace {

using RefuseAllocations = test_support::RefuseAllocationsFrom;

// Counts progress dialogs that became visible.
struct DialogCounter : QObject {
  int shown = 0;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(object)) ++shown;
    return false;
  }
};

}  // namespace

class EvaluationTest : public WindowSuite {
  Q_OBJECT
 private:
  // Once the progress dialog is up, runs `whileUp` and presses its Cancel.
  // Returns whether a dialog was seen by the time `start` returned.
  bool CancelWhenTheDialogShows(
      const std::function<void()>& start, const std::function<void()>& whileUp = [] {}) {
    bool seen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = window->findChild<QProgressDialog*>("evaluationProgress");
      if (!dialog || !dialog->isVisible()) return;
      poll.stop();
      seen = true;
      whileUp();
      dialog->findChild<QPushButton*>()->click();
    });
    poll.start(10);
    start();
    return seen;
  }

 private slots:
  void init() {
    OpenWindow();  // every test starts with a chart without buffers
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  void cleanup() { CloseWindow(); }

  // The rebuild of an endless loop shows the progress dialog; Cancel ends it
  // as an execution error, the formula is kept, and the program goes on.
  void runawayRebuildIsCancelledAndTheFormulaKept() {
    const QString text = "k = 0;\nwhile (1) k = 1;\nz = k;";
    window->editor()->setPlainText(text);
    window->editor()->document()->setModified(true);
    ViewAngles before = shownChart().view;
    bool commandRan = true;
    bool seen = CancelWhenTheDialogShows([&] { window->pages()->setCurrentIndex(kChartPage); },
                                         [&] {
                                           // Nothing may reach the chart while the worker owns it.
                                           window->chartView()->AnimationTick();
                                           commandRan = window->RunCommand(kCommandBridge);
                                           window->chartView()->canvas()->repaint();
                                         });
    QVERIFY(seen);
    QVERIFY(!commandRan);
    QCOMPARE(shownChart().view.alpha, before.alpha);
    // The user asked for it: a note in the status bar, no error box.
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(window->statusBar()->currentMessage(), QString("Evaluation cancelled"));
    QCOMPARE(EditorText(window->editor()), text);
    QVERIFY(window->editor()->document()->isModified());
    QCOMPARE(window->pages()->currentIndex(), int(kFormulaPage));
    QVERIFY(!ChartReady(shownChart()));

    SelectChartWith("z = p * q / 10;");
    QVERIFY(dialogs->messages.empty());
    QVERIFY(ChartReady(shownChart()));
    QVERIFY(window->RunCommand(kCommandSine3D));
  }

  // Each result replaces what the status bar said about the one before: an
  // error, a cancelled run, a compilation error and a drawn chart in turn,
  // each leaving only its own fields.
  void statusBarTellsOnlyTheLastResult() {
    auto field = [this](const char* name) { return window->statusField(name); };
    SelectChartWith("z = sqrt(p);");  // the offer to leave points out: No
    QCOMPARE(field("errorStatus")->text(),
             QString("Execution error: Negative value in line 1, column 5 (sqrt)"));

    window->editor()->setPlainText("k = 0;\nwhile (1) k = 1;\nz = k;");
    QVERIFY(CancelWhenTheDialogShows([&] { window->pages()->setCurrentIndex(kChartPage); }));
    QCOMPARE(window->statusBar()->currentMessage(), QString("Evaluation cancelled"));
    QVERIFY(field("errorStatus")->text().isEmpty());
    QVERIFY(field("gridStatus")->text().isEmpty());
    QVERIFY(field("evaluationStatus")->text().isEmpty());

    SelectChartWith("tmax = 40; z = p * t;");
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    window->chartView()->SetTimeStep(26);
    QCOMPARE(field("timeStatus")->text(), QString("t = 26 / 40"));
    QVERIFY(field("timeStatus")->isVisible());
    QVERIFY(!field("gridStatus")->text().isEmpty());

    window->pages()->setCurrentIndex(kFormulaPage);
    SelectChartWith("tmax = 40; z = p $ t;");
    QCOMPARE(field("errorStatus")->text(), QString("Line 1, column 18: Unknown sign"));
    QVERIFY(field("timeStatus")->isHidden());
    QVERIFY(field("gridStatus")->text().isEmpty());
    QVERIFY(field("evaluationStatus")->text().isEmpty());

    SelectChartWith("z = p;");
    QVERIFY(field("errorStatus")->text().isEmpty());
    QVERIFY(field("evaluationStatus")->text().endsWith(" ms"));
    QCOMPARE(field("gridStatus")->text(), QString("64 \u00d7 64 grid"));
  }

  // A time step of the animation that has to be cancelled stops the
  // animation; it is not reported and the chart stays in use.
  void cancelledTickStopsTheAnimation() {
    SelectChartWith("tmax = 3; k = 0; if (t == 1) { while (1) k = 1; }; z = k;");
    QVERIFY(ChartReady(shownChart()));
    // The dialog comes soon only for the tick: on a busy machine the rebuild
    // would show it too and leave the window inactive, and an inactive
    // window's ticks do nothing.
    window->shellState()->evaluation.dialogDelay = 20;
    QVERIFY(QTest::qWaitFor([this] { return !window->shellState()->windowInactive; }));
    window->commandAction(kCommandAnimate)->trigger();
    QVERIFY(window->chartView()->state().animating);
    QVERIFY(CancelWhenTheDialogShows([&] { window->chartView()->AnimationTick(); }));
    QVERIFY(!window->chartView()->state().animating);
    QVERIFY(!window->commandAction(kCommandAnimate)->isChecked());
    QVERIFY(dialogs->messages.empty());
    QVERIFY(ChartReady(shownChart()));
    window->chartView()->timeBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(window->chartView()->state().timeStep, 2);
    // The window is active again, so the animation would run: a tick turns.
    QVERIFY(QTest::qWaitFor([this] { return !window->shellState()->windowInactive; }));
    int32_t alpha = shownChart().view.alpha;
    window->chartView()->AnimationTick();
    QCOMPARE(shownChart().view.alpha, alpha + animationSettings.alphaSpeed);
    QCOMPARE(window->chartView()->state().timeStep, 3);
  }

  // Short evaluations run as before: no dialog, straight through.
  void shortEvaluationsShowNoDialog() {
    DialogCounter counter;
    qApp->installEventFilter(&counter);
    SelectChartWith("tmax = 5; z = sin(p + t) * q;");
    for (int i = 0; i < 6; ++i) window->chartView()->AnimationTick();
    window->chartView()->Reevaluate();
    qApp->removeEventFilter(&counter);
    QCOMPARE(counter.shown, 0);
    QCOMPARE(window->chartView()->state().timeStep, 0);  // 1..5, then back to 0
    QVERIFY(dialogs->messages.empty());
  }

  // A close during a long evaluation cancels it and closes once it stopped,
  // without a message for the cancelled rebuild.
  void closingDuringAnEvaluationCancelsIt() {
    window->shellState()->evaluation.dialogDelay = 60000;  // no dialog: close it is
    QTimer::singleShot(50, window.get(), [this] { window->close(); });
    SelectChartWith("while (1) k = 1;");
    QVERIFY(QTest::qWaitFor([this] { return !window->isVisible(); }));
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(EditorText(window->editor()), QString("while (1) k = 1;"));
  }

  // A rebuild whose buffers cannot be had reports it and leaves the program
  // working; the next rebuild with memory to spare succeeds.
  void rebuildWithoutMemoryReportsAndRecovers_data() {
    QTest::addColumn<qulonglong>("refused");
    QTest::newRow("every buffer") << qulonglong(1);
    QTest::newRow("vertex buffers of a large grid") << qulonglong(200000);
  }
  void rebuildWithoutMemoryReportsAndRecovers() {
    QFETCH(qulonglong, refused);
    const QString text = "pgran = 200; qgran = 200; z = p;";
    {
      RefuseAllocations refuse(refused);
      SelectChartWith(text);
      window->chartView()->AnimationTick();
      window->chartView()->Reevaluate();
    }
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].text, QString(ErrorMessage(kNotEnoughMemory)));
    QCOMPARE(window->pages()->currentIndex(), int(kFormulaPage));
    QCOMPARE(EditorText(window->editor()), text);
    QVERIFY(!ChartReady(shownChart()));

    window->pages()->setCurrentIndex(kChartPage);
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QVERIFY(ChartReady(shownChart()));
    QCOMPARE(ChartVertexCount(shownChart()), 40000u);
  }

  // A frame that cannot grow keeps the old one: painting, turning and
  // stepping go on with it, and the next size that can be had is taken.
  void frameThatCannotGrowKeepsTheOldOne() {
    window->resize(400, 360);
    SelectChartWith("tmax = 2; z = p + t;");
    QVERIFY(ChartReady(shownChart()));
    int oldWidth = ChartFrame(shownChart()).width;
    {
      RefuseAllocations refuse(1);
      window->resize(700, 560);
      QTest::qWait(20);
      QCOMPARE(ChartFrame(shownChart()).width, oldWidth);
      QVERIFY(!window->chartView()->canvas()->grab().isNull());
      window->chartView()->AnimationTick();
      QCOMPARE(window->chartView()->state().timeStep, 1);
    }
    window->resize(720, 580);
    QTest::qWait(20);
    QVERIFY(ChartFrame(shownChart()).width > oldWidth);
  }
};

QURVE_GUI_SUITE(EvaluationTest);

}  // namespace qurve::test

#include "evaluation_test.moc"
