// The formula as it is typed: the chart beside it follows the text (the
// newest text wins, a runaway loop is cancelled by the next edit), problems
// are underlined and listed where they are, and the editor offers names and
// their help.
#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <algorithm>

#include "compiler/known_names.h"
#include "compiler/lexer.h"
#include "evaluation/pipeline.h"
#include "gui_test.h"
#include "runtime/status.h"
#include "shell/chart_view.h"
#include "shell/commands.h"
#include "shell/formula_completer.h"
#include "shell/formula_editor.h"
#include "shell/help_window.h"
#include "shell/live_evaluation.h"
#include "shell/problems_panel.h"
#include "shell/side_by_side.h"

namespace qurve::test {

class LiveTest : public WindowSuite {
  Q_OBJECT
 private:
  SideBySide* beside() { return window->sideBySide(); }
  LiveEvaluation* live() { return beside()->live(); }
  // Replaces the text and lets the edit take effect at once.
  void Edit(const QString& text) {
    window->editor()->setPlainText(text);
    beside()->CheckNow();
  }
  bool Idle() { return !live()->Running() && !live()->Waiting(); }
  // Every vertex's z as `z(x, y)` gives it.
  template <typename F>
  bool SurfaceIs(F z) {
    const Chart& chart = shownChart();
    if (!ChartReady(chart)) return false;
    const SurfacePoint* points = ChartSurface(chart);
    for (uint32_t i = 0; i < ChartVertexCount(chart); ++i) {
      if (points[i].z != z(points[i].x, points[i].y)) return false;
    }
    return true;
  }
  bool MarkShown(const char* name) {
    auto* mark = window->chartView()->canvas()->findChild<QLabel*>(name);
    return mark && mark->isVisible();
  }

 private slots:
  void init() {
    OpenWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(!beside()->Active());
    QVERIFY(window->RunCommand(kCommandChartBesideFormula));
    QVERIFY(beside()->Active());
    QTRY_VERIFY(Idle());
  }
  void cleanup() {
    beside()->SetActive(false);  // the next window starts with the pages
    CloseWindow();
  }

  // Both panes in one splitter, the choice kept for the next start; back on
  // the pages, the Formula page shows and nothing is rebuilt.
  void besideFormulaIsKeptAndUndone() {
    QVERIFY(beside()->splitter()->isVisible());
    QVERIFY(window->pages()->isHidden());
    QVERIFY(window->chartView()->isVisible() && window->editor()->isVisible());
    QVERIFY(SideBySide::StoredChoice());
    QVERIFY(window->commandAction(kCommandAnimate)->isEnabled());
    Edit("z = p;");
    QTRY_VERIFY(Idle());
    QVERIFY(SurfaceIs([](double x, double) { return x; }));
    // the chart's keys (F fits, B the box) are letters in the editor
    window->editor()->setFocus();
    window->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->editor(), " FB = 1;");
    QCOMPARE(EditorText(window->editor()), QString("z = p; FB = 1;"));
    QCOMPARE(CurrentChartView(shownChart()).proportions.kind, Proportions::kTrue);
    QTRY_VERIFY(Idle());

    QVERIFY(window->RunCommand(kCommandChartBesideFormula));
    QVERIFY(!SideBySide::StoredChoice());
    QVERIFY(window->pages()->isVisible());
    QCOMPARE(window->pages()->count(), 2);
    QCOMPARE(window->pages()->currentIndex(), int(kFormulaPage));
    Edit("z = q;");  // no chart follows the text on the pages
    QVERIFY(Idle());
    QVERIFY(SurfaceIs([](double x, double) { return x; }));
  }

  // A slow first text, a quick second: the first's evaluation is cancelled
  // and the chart shows the second; only the second's end is reported.
  void newestTextWins() {
    QSignalSpy finished(live(), &LiveEvaluation::finished);
    const int cancelledBefore = live()->cancelledCount();
    Edit("main; for (i = 0; s = 0, i < 10000000, i += 1) s += 1; z = s;");
    QVERIFY(live()->Running());
    Edit("z = p / 2;");
    QTRY_VERIFY(Idle());
    QCOMPARE(live()->cancelledCount(), cancelledBefore + 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].value<LiveResult>().rebuild.error, int(kOk));
    QVERIFY(SurfaceIs([](double x, double) { return x / 2; }));
    QVERIFY(!beside()->Stale());
  }

  // Typed key by key, the loop runs away: the chart is marked as evaluating
  // while the window goes on; the mending edit cancels it and its chart
  // follows.
  void runawayLoopTypedThenMended() {
    live()->SetMarkDelay(20);
    FormulaEditor* editor = window->editor();
    editor->setFocus();
    QTest::keyClicks(editor, "k = 1; while (k) z = 0; z = q;");
    QTRY_VERIFY(MarkShown("evaluatingMark"));
    QVERIFY(live()->Running());
    // what the status bar said about the unfinished text while it was typed
    // went with it
    QVERIFY(window->statusField("errorStatus")->text().isEmpty());
    // the window is not blocked: turning is refused while the chart is
    // busy, but the editor takes keys
    QTest::keyClicks(editor, " ");
    QCOMPARE(EditorText(editor).right(1), QString(" "));
    // and the editing commands work on it: the chart is not theirs
    const QString typed = EditorText(editor);
    QVERIFY(window->RunCommand(kCommandUndo));
    QVERIFY(EditorText(editor) != typed);
    QVERIFY(window->RunCommand(kCommandRedo));
    QCOMPARE(EditorText(editor), typed);
    QVERIFY(!window->RunCommand(kCommandBridge));
    const int cancelledBefore = live()->cancelledCount();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(4);
    cursor.setPosition(5, QTextCursor::KeepAnchor);  // "1" becomes "0": the loop never runs
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, "0");
    QTRY_VERIFY(Idle());
    QVERIFY(live()->cancelledCount() > cancelledBefore);
    QVERIFY(window->statusField("errorStatus")->text().isEmpty());
    QVERIFY(SurfaceIs([](double, double y) { return y; }));
    QVERIFY(!MarkShown("evaluatingMark"));
    QVERIFY(!MarkShown("staleMark"));
  }

  // A compilation error is underlined where it is, listed, shown in the
  // status bar at the cursor, and leaves the last good chart in place,
  // marked as stale; choosing the row puts the cursor there.
  void problemsAreWhereTheyAre() {
    Edit("z = p;");
    QTRY_VERIFY(Idle());
    struct Case {
      const char* text;
      int line, column;
      const char* message;
    };
    const Case cases[] = {
        {"z = 1e-3 * p;", 1, 6, "Operator expected"},
        {"a = 1;\nz = p $ q;", 2, 7, "Unknown sign"},
        {"z = p *\n  (q + ;", 2, 8, nullptr},
    };
    for (const Case& c : cases) {
      Edit(c.text);
      const std::vector<FormulaProblem>& problems = window->editor()->problems();
      auto error = std::find_if(problems.begin(), problems.end(), [](const FormulaProblem& p) {
        return p.kind == ProblemKind::kError;
      });
      QVERIFY(error != problems.end());
      QCOMPARE(std::count_if(problems.begin(), problems.end(),
                             [](const FormulaProblem& p) { return p.kind == ProblemKind::kError; }),
               1);
      QCOMPARE(error->line, c.line);
      QCOMPARE(error->column, c.column);
      if (c.message) QCOMPARE(error->message, QString(c.message));
      QCOMPARE(beside()->problems()->count(), int(problems.size()));
      // the status names the error that stops the text, not a warning before it
      QCOMPARE(window->statusBar()->findChild<QLabel*>("errorStatus")->text(),
               ProblemText(*error));
      QVERIFY(MarkShown("staleMark"));
      QVERIFY(SurfaceIs([](double x, double) { return x; }));  // the last good chart

      window->editor()->moveCursor(QTextCursor::Start);
      const int row = int(error - problems.begin());
      beside()->problems()->GoTo(row);
      QCOMPARE(window->editor()->textCursor().position(), error->position);
      QVERIFY(window->editor()->ProblemAt(error->position));
      // the error field says what is wrong there, and it is not said twice
      QVERIFY(window->statusBar()->findChild<QLabel*>("errorStatus")->text().contains(
          error->message));
      QVERIFY(!window->statusBar()->currentMessage().contains(error->message));
    }
    // A trap of the language is a warning: underlined and listed, and the
    // text is drawn all the same.
    Edit("Z = p;");
    QVERIFY(!window->editor()->problems().empty());
    for (const FormulaProblem& p : window->editor()->problems())
      QCOMPARE(p.kind, ProblemKind::kWarning);
    beside()->problems()->GoTo(0);  // a warning is told in the message area
    QVERIFY(window->statusBar()->currentMessage().contains("letter case"));
    QVERIFY(!MarkShown("staleMark"));
    QTRY_VERIFY(Idle());
    QVERIFY(SurfaceIs([](double, double) { return 0.0; }));
    // A pasted page of traps: the first ones are placed, the error always,
    // the rest counted (each mark costs the editor at every key).
    Edit("z = p $ q;\n" + QString("z = -p + 1;\n").repeated(kMaxPlacedProblems + 20));
    const std::vector<FormulaProblem>& many = window->editor()->problems();
    QCOMPARE(int(many.size()), kMaxPlacedProblems);
    QCOMPARE(many.front().kind, ProblemKind::kError);
    QCOMPARE(many.back().line, kMaxPlacedProblems);
    QCOMPARE(beside()->problems()->count(), kMaxPlacedProblems + 1);
    QCOMPARE(beside()->problems()->item(kMaxPlacedProblems)->text(),
             QString("Warnings not listed: 21"));
    Edit("z = q;");
    QVERIFY(window->editor()->problems().empty());
    QCOMPARE(beside()->problems()->count(), 0);
    QVERIFY(!MarkShown("staleMark"));
    QTRY_VERIFY(Idle());
    QVERIFY(SurfaceIs([](double, double y) { return y; }));
  }

  // An execution error is listed and marks the chart as stale; the last
  // good chart comes back and can still be turned.
  void executionErrorKeepsTheLastGoodChart() {
    Edit("z = p;");
    QTRY_VERIFY(Idle());
    Edit("z = sqrt(p);");
    QTRY_VERIFY(Idle());
    QVERIFY(dialogs->messages.empty());  // no message box while typing
    QCOMPARE(beside()->problems()->count(), 1);
    QVERIFY(beside()->problems()->item(0)->text().startsWith(
        "Execution error: Negative value in line 1, column 5 (sqrt) at p = "));
    // and the way to see the surface where it is defined
    QVERIFY(beside()->problems()->item(0)->text().endsWith(
        "(View > Leave out undefined points draws the rest)"));
    // the operation that failed is marked where it is
    const FormulaProblem* mark = window->editor()->ProblemAt(5);
    QVERIFY(mark && mark->fromRun);
    QCOMPARE(EditorText(window->editor()).mid(mark->position, mark->length), QString("sqrt"));
    QVERIFY(MarkShown("staleMark"));
    QVERIFY(SurfaceIs([](double x, double) { return x; }));
    const int32_t alpha = shownChart().view.alpha;
    window->chartView()->Turn(16, 0);
    QCOMPARE(shownChart().view.alpha, alpha + 16);
    // Leave out undefined points is a rebuild as typing makes one: the
    // surface where it is defined, the error gone, no message box
    QVERIFY(window->RunCommand(kCommandLeaveOutUndefined));
    QTRY_VERIFY(Idle());
    QVERIFY(ChartReady(shownChart()));
    QVERIFY(!MarkShown("staleMark"));
    QCOMPARE(beside()->problems()->count(), 0);
    QVERIFY(!window->editor()->ProblemAt(5));
    QVERIFY(window->RunCommand(kCommandLeaveOutUndefined));
    QTRY_VERIFY(Idle());
    QVERIFY(dialogs->messages.empty());
    QVERIFY(MarkShown("staleMark"));
    QCOMPARE(beside()->problems()->count(), 1);
    // an empty text is a good chart too (the flat one)
    Edit("");
    QTRY_VERIFY(Idle());
    Edit("z = sqrt(p);");
    QTRY_VERIFY(Idle());
    QVERIFY(MarkShown("staleMark"));
    QVERIFY(SurfaceIs([](double, double) { return 0.0; }));
  }

  // The names offered while typing: the language's (no operators) and the
  // program's own variables; Tab takes the first, and F1 on a function
  // opens the manual at the functions.
  void completionAndHelpAtTheCursor() {
    const QStringList names = CompletionNames({"radius", "angle"});
    for (const char* name : {"sqrt", "while", "pgran", "pi", "t", "radius", "angle"})
      QVERIFY2(names.contains(name), name);
    QVERIFY(!names.contains("+"));
    // the help is the manual's own line for the name, with its range
    QVERIFY2(NameHelp("sqrt").contains("square root"), qPrintable(NameHelp("sqrt")));
    QVERIFY2(NameHelp("sqrt").contains("x >= 0"), qPrintable(NameHelp("sqrt")));
    QVERIFY2(NameHelp("qgran").contains("2 to 200"), qPrintable(NameHelp("qgran")));
    QVERIFY(NameHelp("radius").isEmpty());
    QVERIFY(NameHelp("+").isEmpty());
    // F1 finds every function, keyword and setting on its own row of the
    // manual; the other names it knows at their section
    for (const KnownName& known : KnownNames()) {
      if (known.kind != kTokenFunction && known.kind != kTokenKeyword &&
          known.kind != kTokenSetting)
        continue;
      const QString name = QString::fromLatin1(known.name.data(), qsizetype(known.name.size()));
      QCOMPARE(NameHelpTopic(name), "name-" + name);
    }
    QCOMPARE(NameHelpTopic("pi"), QString("program"));
    QVERIFY(NameHelpTopic("radius").isEmpty());

    FormulaEditor* editor = window->editor();
    Edit("radius = 2;\n");
    editor->moveCursor(QTextCursor::End);
    editor->setFocus();
    QTest::keyClicks(editor, "z = sq");
    QAbstractItemView* popup = beside()->completer()->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(editor, Qt::Key_Tab);
    QVERIFY(!popup->isVisible());
    QCOMPARE(EditorText(editor), QString("radius = 2;\nz = sqrt"));
    QTest::keyClicks(editor, "(ra");
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(EditorText(editor), QString("radius = 2;\nz = sqrt(radius"));
    // Return with nothing chosen is a new line
    QTest::keyClicks(editor, ") + p");
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(EditorText(editor), QString("radius = 2;\nz = sqrt(radius) + p\n"));

    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(EditorText(editor).indexOf("sqrt") + 2);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_F1);
    HelpWindow* help = window->helpWindow();
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->browser()->source().fragment(), QString("name-sqrt"));
  }
};

QURVE_GUI_SUITE(LiveTest);

}  // namespace qurve::test

#include "live_test.moc"
