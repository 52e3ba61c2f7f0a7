/*
 * Builds the formula pane (the editor over the Problems list) and a horizontal splitter that can
 * hold that pane beside the chart view, and checks the text after every edit. CheckNow runs the
 * text check and passes its problems to the editor's underlines, the Problems list and the
 * completer. When the chart is beside the formula, an error cancels the live evaluation and marks
 * the chart stale; otherwise a new drawing is requested, and OnLiveFinished reports the result.
 * SetActive moves the pane and the chart view between the tab pages and the splitter, and stores
 * the choice. Two labels over the chart canvas show "stale" and "evaluating", but only while the
 * chart is beside the formula.
 */
#include "shell/side_by_side.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>

#include "config/store/config_store.h"
#include "runtime/status.h"
#include "shell/chart_commands.h"
#include "shell/chart_view.h"
#include "shell/command_context.h"
#include "shell/command_ids.h"
#include "shell/formula_completer.h"
#include "shell/formula_editor.h"
#include "shell/formula_files.h"
#include "shell/problems_panel.h"
#include "shell/shell_state.h"
#include "shell/view_options.h"

namespace qurve {

namespace {

// Read by StoredChoice and written by SetActive; with false as the default, the tab pages are the
// arrangement when nothing is stored.
const char kBesideKey[] = "Window/chartBesideFormula";
constexpr int kProblemsHeight = 72;  // the list's first height, in pixels

QString Tr(const char* text) { return QCoreApplication::translate("qurve::MainWindow", text); }

// The label has no parent yet (BuildMarks' layout takes it) and starts hidden, so that only
// ShowMarks decides when it appears.
QLabel* MarkLabel(const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(name));
  label->setStyleSheet(
      QStringLiteral("QLabel { background: rgba(255, 255, 255, 210); color: #303030;"
                     " border: 1px solid #a0a0a0; border-radius: 3px; padding: 1px 5px; }"));
  label->hide();
  return label;
}

// The error that stops the text, among its warnings; null for none.
const FormulaProblem* FirstError(const std::vector<FormulaProblem>& problems) {
  // The first error in list order; warnings are passed over, so a text with only warnings gives
  // null and is still drawn.
  auto error = std::find_if(problems.begin(), problems.end(),
                            [](const FormulaProblem& p) { return p.kind == ProblemKind::kError; });
  return error == problems.end() ? nullptr : &*error;
}

}  // namespace

SideBySide::SideBySide(const CommandContext* context, QObject* parent)
    : QObject(parent), context_(context) {
  FormulaEditor* editor = context->editor;
  formulaPane_ = new QSplitter(Qt::Vertical);
  formulaPane_->setObjectName(QStringLiteral("formulaPane"));
  // The editor is moved into this splitter, so the pane, not the editor, is what goes on a page or
  // beside the chart.
  formulaPane_->addWidget(editor);
  problems_ = new ProblemsPanel(editor);
  formulaPane_->addWidget(problems_);
  formulaPane_->setStretchFactor(0, 1);
  formulaPane_->setStretchFactor(1, 0);
  // The editor can never be dragged shut, while the Problems list can be.
  formulaPane_->setCollapsible(0, false);
  // The splitter shares its height in these proportions, so the list starts with about 72 of every
  // 1072 pixels; the stretch factors then give any later growth to the editor only.
  formulaPane_->setSizes({1000, kProblemsHeight});
  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setObjectName(QStringLiteral("chartBesideFormula"));
  // Neither pane can be dragged to zero width.
  splitter_->setChildrenCollapsible(false);
  splitter_->hide();
  completer_ = new FormulaCompleter(editor);
  // Owned through unique_ptr so the destructor can end the evaluation before anything it writes to
  // is destroyed.
  live_ = std::make_unique<LiveEvaluation>(context->shell, context->chartView);
  // Checked at once, so that the marks never stand on a text that is gone;
  // a change of colours only (the highlighter's) finds the same text.
  connect(editor->document(), &QTextDocument::contentsChanged, this, &SideBySide::CheckNow);
  connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &SideBySide::ShowProblemAtCursor);
  connect(live_.get(), &LiveEvaluation::finished, this, &SideBySide::OnLiveFinished);
  // The flag is kept even while the chart is on its page; ShowMarks hides the mark there.
  connect(live_.get(), &LiveEvaluation::longRunning, this, [this](bool running) {
    evaluating_ = running;
    ShowMarks();
  });
  BuildMarks();
  // checkedText_ is still null here, so this first check always runs, even for an empty text.
  CheckNow();
}

// The evaluation must end before the chart it writes goes.
SideBySide::~SideBySide() { live_.reset(); }

void SideBySide::BuildMarks() {
  QWidget* canvas = context_->chartView->canvas();
  // The layout is placed on the canvas itself: the stale mark sits top left and the evaluating
  // mark top right, with the stretch pushing them apart.
  auto* layout = new QHBoxLayout(canvas);
  // With no constraint, the labels impose no minimum size on the canvas.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->setContentsMargins(6, 6, 6, 6);
  staleMark_ = MarkLabel(Tr("stale: the formula has an error"), "staleMark");
  evaluatingMark_ = MarkLabel(Tr("evaluating"), "evaluatingMark");
  layout->addWidget(staleMark_, 0, Qt::AlignTop | Qt::AlignLeft);
  layout->addStretch(1);
  layout->addWidget(evaluatingMark_, 0, Qt::AlignTop | Qt::AlignRight);
}

void SideBySide::ShowMarks() {
  // Both marks also require Active(), so leaving the side-by-side view hides them even while
  // stale_ or evaluating_ are still set.
  evaluatingMark_->setVisible(Active() && evaluating_);
  staleMark_->setVisible(Active() && stale_);
}

bool SideBySide::Active() const { return context_->shell->chartBesideFormula; }

bool SideBySide::StoredChoice() { return OpenConfigKey()->value(kBesideKey, false).toBool(); }

// The check mark and the stored key are updated before the early return, so a call with the
// current arrangement only brings those two into line.
void SideBySide::SetActive(bool beside) {
  QAction* action = CommandAction(*context_, kCommandChartBesideFormula);
  if (action) {
    // Blocked so that setChecked does not emit the action's signals and run the command a second
    // time.
    QSignalBlocker quiet(action);
    action->setChecked(beside);
  }
  OpenConfigKey()->setValue(kBesideKey, beside);
  if (beside == Active()) return;
  QTabWidget* pages = context_->pages;
  ChartView* view = context_->chartView;
  // Removing and inserting tabs changes the current page; blocking the signals keeps that from
  // reaching any page-change handler.
  QSignalBlocker quiet(pages);  // no page change: no rebuild
  context_->shell->chartBesideFormula = beside;
  // F, B, Home and the zoom keys are the editor's while it has the
  // keyboard, and the chart's while the chart has it.
  for (QAction* action : view->chartOnlyActions()) {
    // Added to the view with a widget-and-children context, these shortcuts act only while the
    // chart has the focus; back on the pages they act window-wide again.
    action->setShortcutContext(beside ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
    if (beside) {
      view->addAction(action);
    } else {
      view->removeAction(action);
    }
  }
  if (beside) {
    // removeTab only takes the widgets out of the tab widget; they survive to be added to the
    // splitter.
    pages->removeTab(pages->indexOf(formulaPane_));
    pages->removeTab(pages->indexOf(view));
    splitter_->addWidget(formulaPane_);
    splitter_->addWidget(view);
    formulaPane_->show();
    view->show();
    pages->hide();
    splitter_->show();
    // An even split: a width of 900 gives 450 to each pane; the minimum of 1 keeps both sizes
    // above zero before the splitter has been laid out.
    const int half = std::max(splitter_->width() / 2, 1);
    splitter_->setSizes({half, half});
    ShowPage(*context_, false);
  } else {
    live_->CancelAll(false);
    pages->insertTab(kChartPage, view, Tr("Chart"));
    pages->insertTab(kFormulaPage, formulaPane_, Tr("Formula"));
    splitter_->hide();
    pages->show();
    // Back on the pages nothing is drawn live, so the chart is no longer counted stale.
    stale_ = false;
    ShowPage(*context_, true);
  }
  ShowMarks();
  // Clearing the checked text makes CheckNow run for the same text, so entering the side-by-side
  // view draws the current formula at once.
  checkedText_.clear();
  CheckNow();
  context_->editor->setFocus();
}

void SideBySide::CheckAgain() {
  checkedText_.clear();
  CheckNow();
}

// Outside the side-by-side view only the problems are updated; beside the formula an error cancels
// the drawing and names itself in the status bar's error field, and an error-free text is sent to
// the live evaluation.
void SideBySide::CheckNow() {
  FormulaEditor* editor = context_->editor;
  const QString text = EditorText(editor);
  // Both conditions are needed: a null checkedText_ compares equal to an empty text, so without
  // the isNull test the first check of an empty editor, or the forced check after a clear(), would
  // be skipped.
  if (text == checkedText_ && !checkedText_.isNull()) return;
  checkedText_ = text;
  const ShellState& shell = *context_->shell;
  FormulaCheck check = CheckFormula(text, shell.files.encoding, shell.chart.bufferSizes);
  textProblems_ = std::move(check.problems);
  warningsNotListed_ = check.warningsNotPlaced;
  completer_->SetProgramVariables(check.variables);
  executionProblem_ = {};  // it belonged to the text before this edit
  editor->SetProblems(textProblems_);
  problems_->ShowProblems(textProblems_, executionProblem_, warningsNotListed_);
  if (Active()) {
    if (const FormulaProblem* error = FirstError(textProblems_)) {
      live_->CancelAll();
      stale_ = true;
      context_->status->error->setText(ProblemText(*error));
    } else {
      stale_ = false;
      context_->status->error->clear();  // the error it named is gone
      live_->Request(CompilerText(text, shell.files.encoding));
    }
    ShowMarks();
  }
  ShowProblemAtCursor();
}

// The cursor on a marked place says what is wrong there in the status bar.
void SideBySide::ShowProblemAtCursor() {
  // The character before the cursor is tried as well, so a cursor placed just after a marked place
  // still reports it.
  const FormulaProblem* problem =
      context_->editor->ProblemAt(context_->editor->textCursor().position());
  if (!problem && context_->editor->textCursor().position() > 0)
    problem = context_->editor->ProblemAt(context_->editor->textCursor().position() - 1);
  // what the error field already says is not said twice
  if (problem && !context_->status->error->text().isEmpty() &&
      ProblemText(*problem).startsWith(context_->status->error->text()))
    problem = nullptr;
  QStatusBar* bar = context_->window->statusBar();
  if (problem) {
    shownProblem_ = ProblemText(*problem);
    bar->showMessage(shownProblem_);
  } else if (!shownProblem_.isEmpty() && bar->currentMessage() == shownProblem_) {
    bar->clearMessage();
    shownProblem_.clear();
  }
}

void SideBySide::OnLiveFinished(const LiveResult& result) {
  // Results that arrive after leaving the side-by-side view, and cancelled runs, change nothing.
  if (!Active() || result.rebuild.error == kEvaluationCancelled) return;
  const RebuildResult& r = result.rebuild;
  if (r.error == kOk) {
    stale_ = false;
    context_->chartView->ResetTimeRange();
    ShowResultStatus(*context_, {ResultKind::kDrawn, QString(), result.milliseconds});
    NoteSurfaceOutside(*context_);
  } else {
    stale_ = true;
    QString message = QCoreApplication::translate("Errors", ErrorMessage(r.error));
    // The execution problem starts with position -1 and gets a position only from PlaceProblem;
    // only then is it underlined in the editor.
    executionProblem_ = {ProblemKind::kError, -1, 1, 0, 0, {}, true};
    // the operation that failed, where the compiler's table of places puts it
    if (r.stop.placed) {
      // The compiler's offset and length are mapped back to the editor's line and column through
      // the current text and its encoding.
      const EditorPlaces places(EditorText(context_->editor), context_->shell->files.encoding);
      FormulaProblem& at = executionProblem_;
      PlaceProblem(places, r.stop.operation.offset, r.stop.operation.length, &at);
      message += QLatin1Char(' ') + Tr("in line %1, column %2 (%3)")
                                        .arg(at.line)
                                        .arg(at.column)
                                        .arg(QString::fromLatin1(r.stop.name));
    }
    if (r.stop.known) message += QLatin1Char(' ') + RunStopText(r.stop);
    const QString status = Tr("Execution error: %1").arg(message);
    executionProblem_.message = status;
    // Where the surface is not defined at some points, the way to see the
    // rest (the Chart page asks; beside the formula nothing may wait).
    if (LeavingOutWouldDraw(context_->shell->chart, r))
      executionProblem_.message +=
          QLatin1Char(' ') + Tr("(View > Leave out undefined points draws the rest)");
    // A copy is used, so textProblems_ stays the check's own list and the next CheckNow leaves out
    // the execution mark.
    std::vector<FormulaProblem> marks = textProblems_;
    if (executionProblem_.position >= 0) marks.push_back(executionProblem_);
    context_->editor->SetProblems(marks);
    problems_->ShowProblems(textProblems_, executionProblem_, warningsNotListed_);
    ShowResultStatus(*context_, {ResultKind::kExecutionError, status, result.milliseconds});
  }
  ShowMarks();
}

void ToggleChartBesideFormula(const CommandContext& context) {
  // The window's SideBySide is found by type; without one, the command does nothing.
  auto* beside = context.window->findChild<SideBySide*>();
  if (beside) beside->SetActive(!beside->Active());  // the action's check mark follows
}

}  // namespace qurve
