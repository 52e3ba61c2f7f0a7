// The main window driven through its real widgets: the page control as the
// compile command, error reports, commands, shortcuts and the help window.
#include "shell/main_window.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QWidgetAction>
#include <memory>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "gui_test.h"
#include "runtime/status.h"
#include "shell/formula_highlighter.h"

namespace qurve::test {

// Each test gets a new shown window from init and loses it in cleanup, so no state carries from
// one test to the next; every message box it raises is recorded in `dialogs`.
class MainWindowTest : public WindowSuite {
  Q_OBJECT
 private:
  // Animate is enabled only while a compiled chart stands, so the tests read it as the sign of a
  // good rebuild.
  bool AnimateEnabled() { return window->commandAction(kCommandAnimate)->isEnabled(); }

 private slots:
  void init() { OpenWindow(); }
  void cleanup() { CloseWindow(); }

  void startsOnTheFormulaPageWithTheButtonTable() {
    QCOMPARE(Title(), QString("Surface Plot"));
    QCOMPARE(window->pages()->currentIndex(), int(kFormulaPage));
    QCOMPARE(window->pages()->tabText(0), QString("Chart"));
    QCOMPARE(window->pages()->tabText(1), QString("Formula"));
    QVERIFY(window->editor()->isVisible());
    QVERIFY(!AnimateEnabled());
    QVERIFY(window->commandAction(kCommandAnimate)->isCheckable());
    QCOMPARE(window->editor()->lineWrapMode(), QPlainTextEdit::NoWrap);
    // The empty editor says where to begin; the hint is not text.
    QVERIFY(window->editor()->placeholderText().contains("File > Examples"));
    QVERIFY(window->editor()->placeholderText().contains("(F1)"));
    QVERIFY(window->editor()->toPlainText().isEmpty());
    QVERIFY(!window->editor()->document()->isModified());

    // 13 entries: separators where the table has them, commands in order.
    QString layout;
    for (QAction* action : window->toolbar()->actions()) {
      // The widget action is the style chooser; it has no tool tip of its own, so it is written as
      // "[style]".
      if (qobject_cast<QWidgetAction*>(action))
        layout += "[style] ";
      else
        layout += action->isSeparator() ? QString("| ") : action->toolTip() + " ";
    }
    QCOMPARE(layout, QString("| New function Load function Save function | Animate chart | "
                             "Bridge Sine 3D Arcus Tangent | Properties Help | [style] "));

    // The window keeps a 300 by 300 minimum, so the asked 120 by 100 comes back as 300 by 300.
    window->resize(120, 100);
    QCOMPARE(window->size(), QSize(300, 300));
  }

  // Menu and toolbar share one action per command, so a button disabled or
  // checked is the same in the menu.
  void menusHoldTheToolbarsActions() {
    QStringList titles;
    for (QAction* menu : window->menuBar()->actions()) titles << menu->text();
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&View", "&Chart", "&Help"}));
    QList<QAction*> inMenus;
    // Every menu's actions are gathered, so that each toolbar button must be the very same action
    // object in some menu, not a copy that could drift.
    for (QAction* menu : window->menuBar()->actions()) inMenus += menu->menu()->actions();
    for (QAction* button : window->toolbar()->actions()) {
      if (!button->isSeparator() && !qobject_cast<QWidgetAction*>(button))
        QVERIFY2(inMenus.contains(button), qPrintable(button->text()));
    }
    QCOMPARE(window->commandAction(kCommandSave)->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(window->commandAction(kCommandSaveAs)->shortcut(), QKeySequence("Ctrl+Shift+S"));
    QVERIFY(!window->commandAction(kCommandAnimate)->shortcut().isEmpty());
    // An unknown command id is refused rather than ignored.
    QVERIFY(!window->RunCommand(12345));
  }

  // The status bar follows the editor, the grid, the evaluation and the time.
  void statusBarShowsWhereAndWhat() {
    window->editor()->setPlainText("a = 1;\nz = a;");
    QTextCursor cursor = window->editor()->textCursor();
    cursor.setPosition(9);
    window->editor()->setTextCursor(cursor);
    QCOMPARE(window->statusField("cursorStatus")->text(), QString("Ln 2, Col 3"));
    QVERIFY(window->statusField("timeStatus")->isHidden());

    // Selecting the Chart page compiles the text, which fills the grid, evaluation and time
    // fields.
    SelectChartWith("pgran = 20; qgran = 30; tmax = 6; z = t;");
    QCOMPARE(window->statusField("gridStatus")->text(), QString("20 \u00d7 30 grid"));
    QVERIFY(window->statusField("evaluationStatus")->text().endsWith(" ms"));
    QVERIFY(window->statusField("timeStatus")->isVisibleTo(window.get()));
    QCOMPARE(window->statusField("timeStatus")->text(), QString("t = 0 / 6"));
    // A page step from t = 0 reaches the end of the time bar at tmax, 6.
    window->chartView()->timeBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(window->statusField("timeStatus")->text(), QString("t = 6 / 6"));
    QVERIFY(window->statusField("errorStatus")->text().isEmpty());

    // The Bridge sample brings its own 64 by 64 grid and no time, so the time field hides again.
    window->commandAction(kCommandBridge)->trigger();
    QCOMPARE(window->statusField("gridStatus")->text(), QString("64 \u00d7 64 grid"));
    QVERIFY(window->statusField("timeStatus")->isHidden());
  }

  // The colours follow the lexer's reading: names with dots, operators
  // standing together, a comment up to the line's end.
  void highlighterKinds_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    using K = FormulaTokenKind;
    // Indices into this line: 8 is the dot in "a.b", 16 the dot in "12.5", 25 inside "sqrt", 30
    // inside "pgran" and 40 the "f" of the "if" after "#".
    QString line = "while (a.b >= 12.5) z = sqrt(pgran); # if";
    QTest::newRow("keyword") << line << 0 << int(K::kKeyword);
    QTest::newRow("name with a dot") << line << 8 << int(K::kPlain);
    QTest::newRow("operator") << line << 11 << int(K::kOperator);
    QTest::newRow("number") << line << 16 << int(K::kNumber);
    QTest::newRow("output") << line << 20 << int(K::kBuiltin);
    QTest::newRow("function") << line << 25 << int(K::kFunction);
    QTest::newRow("setting") << line << 30 << int(K::kSetting);
    QTest::newRow("comment") << line << 40 << int(K::kComment);
    // "if" at the start of "ifs" must not be read as the keyword.
    QTest::newRow("keyword inside a name") << "ifs = 1;" << 0 << int(K::kPlain);
  }
  void highlighterKinds() {
    QFETCH(QString, line);
    QFETCH(int, index);
    QFETCH(int, kind);
    QCOMPARE(int(FormulaHighlighter::KindAt(line, index)), kind);
  }

  void goToLineMovesTheCursor() {
    window->editor()->setPlainText("a = 1;\nb = 2;\nz = a + b;\n");
    window->pages()->setCurrentIndex(kChartPage);
    dialogs->integers = {3, 99};
    window->commandAction(kCommandGoToLine)->trigger();
    QCOMPARE(window->pages()->currentIndex(), int(kFormulaPage));
    QCOMPARE(window->editor()->textCursor().blockNumber(), 2);
    window->commandAction(kCommandGoToLine)->trigger();  // clamped to the last line
    QCOMPARE(window->editor()->textCursor().blockNumber(), 3);
  }

  // A good formula moves to the Chart page with no message box, enables Animate and draws into the
  // shown chart.
  void goodFormulaShowsTheChartAndEnablesAnimate() {
    SelectChartWith("z = sin(sqrt(p*p + q*q)) * 2;");
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(window->pages()->currentIndex(), int(kChartPage));
    QVERIFY(!window->shellState()->formulaPageShown);
    QVERIFY(window->chartView()->isVisible());
    QVERIFY(AnimateEnabled());
    QVERIFY(ChartReady(shownChart()));
    // The frame has the canvas's size and holds the drawn wire net.
    const FrameBuffer& frame = ChartFrame(shownChart());
    QSize canvas = window->chartView()->canvas()->size();
    QCOMPARE(frame.height, canvas.height());
    // The frame's width is the canvas width rounded up to a multiple of 4: 300 stays 300, 301
    // gives ((300) & ~3) + 4 = 304.
    QCOMPARE(frame.width, ((canvas.width() - 1) & ~3) + 4);
    // More than 100 wire pixels shows that a net was drawn, not just a cleared frame.
    QVERIFY(std::count(frame.pixels, frame.pixels + frame.width * frame.height, kWire) > 100);
  }

  // The error is on line 5, after a line with two-byte UTF-8 characters: the
  // compiler's byte position must come back as the editor's position.
  void compilationErrorSelectsItsLineAndStaysOnFormula() {
    QString text = "a = 1;\n# Größe\nb = 2;\nc = 3;\nz = p + q $ 2;\n";
    for (int i = 0; i < 80; ++i) text += QString("y = %1;\n").arg(i);
    SelectChartWith(text);

    QCOMPARE(window->pages()->currentIndex(), int(kFormulaPage));
    QVERIFY(window->shellState()->formulaPageShown);
    QVERIFY(!AnimateEnabled());
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].caption, QString("Compilation error"));
    // Column 11 of "z = p + q $ 2;" is the "$".
    QCOMPARE(dialogs->messages[0].text, QString("Unknown sign\nLine 5, column 11"));
    QCOMPARE(dialogs->messages[0].icon, QMessageBox::Critical);
    QCOMPARE(window->statusField("errorStatus")->text(),
             QString("Line 5, column 11: Unknown sign"));

    QTextCursor cursor = window->editor()->textCursor();
    QTextBlock line5 = window->editor()->document()->findBlockByNumber(4);
    QCOMPARE(cursor.selectionStart(), line5.position());
    // The selection runs from the line's start through the failing sign.
    QCOMPARE(cursor.selectedText(), QString("z = p + q $"));
    QCOMPARE(window->editor()->verticalScrollBar()->value(), 4);  // line 5 at the top

    // The place is underlined until the text changes.
    QList<QTextEdit::ExtraSelection> marks = window->editor()->extraSelections();
    QCOMPARE(marks.size(), 2);  // the current line and the error
    QCOMPARE(marks[1].cursor.selectedText(), QString("$"));
    QCOMPARE(marks[1].format.underlineStyle(), QTextCharFormat::WaveUnderline);
    // Backspace deletes the selection "z = p + q $", and that change clears the error mark.
    QTest::keyClick(window->editor(), Qt::Key_Backspace);
    QVERIFY(!window->editor()->HasErrorMark());
    // what is left of the line (" 2;") is checked as it stands and marked
    QCOMPARE(window->editor()->problems().size(), size_t(1));
    QCOMPARE(window->editor()->extraSelections().size(), 2);
  }

  // The message names the operation that failed and the grid point where
  // the run stopped, or the setup part when it stopped there.
  void executionErrorReportsWhereItStoppedWithoutSelecting_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("where");
    // at a vertex, with the offer to leave such points out
    QTest::newRow("at a vertex")
        << "pgran = 3; qgran = 3; tmax = 4;\nz = 1 / (q + p);"
        << "in line 2, column 7 (/)"
        << "at p = 10, q = -10, t = 0\n\nDraw the surface with the undefined points left out?";
    // Column 14 of "x = 2; a = 1 / 0;" is the "/", which runs before "main", so no vertex is
    // named.
    QTest::newRow("in the setup part") << "x = 2; a = 1 / 0;\nmain\nz = a;"
                                       << "in line 1, column 14 (/)"
                                       << "in the setup part, before the first vertex";
  }
  void executionErrorReportsWhereItStoppedWithoutSelecting() {
    QFETCH(QString, formula);
    QFETCH(QString, operation);
    QFETCH(QString, where);
    SelectChartWith(formula);
    QCOMPARE(window->pages()->currentIndex(), int(kFormulaPage));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].caption, QString("Execution error"));
    QCOMPARE(dialogs->messages[0].text, "Division by zero " + operation + "\n" + where);
    QCOMPARE(window->statusField("errorStatus")->text(),
             "Execution error: Division by zero " + operation);
    // Unlike a compilation error, an execution error selects nothing in the editor.
    QVERIFY(!window->editor()->textCursor().hasSelection());
  }

  // After a failed rebuild nothing may evaluate or draw until a good one,
  // even with an animation still running from before.
  void failedRebuildStopsTicksAndTimeSteps() {
    SelectChartWith("tmax = 3; z = t;");
    window->commandAction(kCommandAnimate)->trigger();
    QVERIFY(window->chartView()->state().animating);
    window->pages()->setCurrentIndex(kFormulaPage);
    // The grid change comes with a syntax error, so the rebuild fails while the old animation is
    // still on.
    window->editor()->setPlainText("pgran = 150; z = ;");
    window->pages()->setCurrentIndex(kChartPage);
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QVERIFY(!ChartReady(shownChart()));

    ViewAngles before = shownChart().view;
    // Neither the animation tick nor the time step may touch the failed chart: the angle stays and
    // the step stays 0.
    window->chartView()->AnimationTick();
    window->chartView()->timeBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(shownChart().view.alpha, before.alpha);
    QCOMPARE(window->chartView()->state().timeStep, 0);

    SelectChartWith("z = p;");  // a good rebuild brings everything back
    QVERIFY(ChartReady(shownChart()));
    // A good rebuild does not start the old animation again.
    QVERIFY(!window->chartView()->state().animating);
  }

  void sampleCommandShowsTheChartWithDefaultSettings() {
    SelectChartWith("pgran = 20; tmax = 4; z = t;");
    window->commandAction(kCommandAnimate)->trigger();
    window->pages()->setCurrentIndex(kFormulaPage);
    QVERIFY(window->chartView()->state().animating);

    // A sample shows its chart with default settings (pgran 64, no time bar) and stops the
    // animation, yet leaves the editor's text as it was.
    window->commandAction(kCommandSine3D)->trigger();
    QCOMPARE(window->pages()->currentIndex(), int(kChartPage));
    QVERIFY(AnimateEnabled());
    QVERIFY(!window->commandAction(kCommandAnimate)->isChecked());
    QVERIFY(!window->chartView()->state().animating);
    QCOMPARE(shownChart().working().pgran, 64);
    QVERIFY(window->chartView()->timeBar()->isHidden());
    QCOMPARE(window->editor()->toPlainText(), QString("pgran = 20; tmax = 4; z = t;"));
  }

  void newOffersSaveAndKeepsTheFileName() {
    window->files()->filePath = "/tmp/last.fun";
    window->files()->fileTitle = "last";
    window->SetTitle(true);
    window->editor()->setPlainText("z = 1;");
    window->editor()->document()->setModified(true);
    window->pages()->setCurrentIndex(kChartPage);

    // No answer is queued and the question offers No, so FakeDialogs answers No: nothing is saved
    // and the text is cleared.
    window->commandAction(kCommandNew)->trigger();  // answered No
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].caption, QString("Surface Plot"));
    QCOMPARE(dialogs->messages[0].text, QString("Do you wish to save current function ?"));
    QCOMPARE(window->editor()->toPlainText(), QString());
    QVERIFY(!window->editor()->document()->isModified());
    QCOMPARE(Title(), QString("Surface Plot"));
    QCOMPARE(window->pages()->currentIndex(), int(kFormulaPage));

    // No file is queued, so the save dialog is cancelled; what matters is that it was offered the
    // path kept from before New.
    window->commandAction(kCommandSave)->trigger();  // the dialog is cancelled
    QCOMPARE(dialogs->offeredPaths.back(), QString("/tmp/last.fun"));
  }

  // The Examples submenu lists the carried formulas; choosing one asks about
  // unsaved changes (Cancel keeps the text) and brings it in untitled.
  void examplesOpenAsNewUntitledFormulas() {
    QMenu* menu = window->commandAction(kCommandExamples)->menu();
    QVERIFY(menu);
    QStringList names;
    for (QAction* action : menu->actions()) names << action->text();
    QVERIFY2(names.size() >= 12, qPrintable(names.join(' ')));
    QVERIFY(names.contains("torus") && names.contains("klein"));

    window->files()->currentPath = "/tmp/mine.fun";
    window->files()->fileTitle = "mine";
    window->SetTitle(true);
    window->editor()->setPlainText("z = 1;");
    window->editor()->document()->setModified(true);
    // `names` was built from the same action list in order, so an index into it is an index into
    // the actions.
    QAction* torus = menu->actions()[names.indexOf("torus")];

    // The unsaved-changes question is answered Cancel, which must leave text and path untouched.
    dialogs->answers.push_back(QMessageBox::Cancel);
    torus->trigger();
    QCOMPARE(window->editor()->toPlainText(), QString("z = 1;"));
    QCOMPARE(window->files()->currentPath, QString("/tmp/mine.fun"));

    // The queue is empty again, so this question is answered No and the example replaces the text.
    torus->trigger();  // answered No
    QCOMPARE(dialogs->messages.size(), size_t(2));
    const QString text = window->editor()->toPlainText();
    QVERIFY(text.startsWith("# A torus"));
    // The example's text reaches the editor with no carriage returns.
    QVERIFY(!text.contains('\r'));
    QVERIFY(window->files()->currentPath.isEmpty());
    QVERIFY(!window->editor()->document()->isModified());
    QCOMPARE(Title(), QString("Surface Plot"));
    QCOMPARE(window->pages()->currentIndex(), int(kFormulaPage));
  }

  void keyboardShortcutsRunTheCommands() {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->editor()->setPlainText("z = 1;");
    // The shortcut is sent to the editor, so it must reach the window's action through the focused
    // widget.
    QTest::keyClick(window->editor(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(window->editor()->toPlainText(), QString());

    QTest::keyClick(window->editor(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(window->editor(), Qt::Key_O, Qt::ControlModifier);
    // Save without a path and Open each open a file dialog; both are cancelled since no file is
    // queued.
    QCOMPARE(dialogs->offeredPaths.size(), size_t(2));

    QTest::keyClick(window->editor(), Qt::Key_F1);
    QVERIFY(window->helpWindow() && window->helpWindow()->isVisible());
  }

  void helpShowsTheManualAndClosesWithTheWindow() {
    window->commandAction(kCommandHelp)->trigger();
    // The QPointer turns null once the help window is deleted, which the end of the test checks.
    QPointer<HelpWindow> help = window->helpWindow();
    QVERIFY(help && help->isVisible());
    QString manual = help->browser()->toPlainText();
    QVERIFY(manual.contains("Operators"));
    QVERIFY(manual.contains("atan"));
    // Escape and Ctrl+W each close the help window; it is opened and activated again before each
    // key.
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
      window->commandAction(kCommandHelp)->trigger();
      help->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(help));
      QTest::keyClick(help->browser(), key, modifiers);
      QVERIFY(!help->isVisible());
    }
    // Destroying the main window must also delete its help window.
    window.reset();
    QVERIFY(help.isNull());
  }
};

// Registers the suite under the name "MainWindowTest", the name the runner takes as its first
// argument.
QURVE_GUI_SUITE(MainWindowTest);

}  // namespace qurve::test

#include "main_window_test.moc"
