#include "shell/chart_commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <string>

#include "runtime/disassembler.h"
#include "runtime/slots.h"
#include "runtime/status.h"
#include "shell/chart_view.h"
#include "shell/command_context.h"
#include "shell/command_ids.h"
#include "shell/dialogs.h"
#include "shell/formula_editor.h"
#include "shell/services.h"
#include "shell/shell_state.h"
#include "shell/view_options.h"

namespace qurve {

namespace {

// The texts keep the main window's translation context.
QString Tr(const char* text) { return QCoreApplication::translate("qurve::MainWindow", text); }

// Each result replaces all that the status bar said about the one before:
// one row per kind of result says which fields it fills; the rest are
// cleared.
struct ResultStatusRow {
  ResultKind kind;
  bool figures;         // the grid and the evaluation's time
  bool time;            // t and tmax, while there is a time bar
  const char* message;  // the note in the bar's left part; null for none
};
constexpr ResultStatusRow kResultStatusRows[] = {
    {ResultKind::kDrawn, true, true, nullptr},
    {ResultKind::kCancelled, false, false,
     QT_TRANSLATE_NOOP("qurve::MainWindow", "Evaluation cancelled")},
    {ResultKind::kCompilationError, false, false, nullptr},
    {ResultKind::kExecutionError, true, false, nullptr},
};

QString GridText(const Chart& chart) {
  const SettingsBlock& working = chart.working();
  QString grid = Tr("%1 \u00d7 %2 grid").arg(working.pgran).arg(working.qgran);
  if (chart.leaveOutUndefined && ChartReady(chart))
    grid += Tr(", %1 points left out").arg(ChartUndefinedCount(chart));
  return grid;
}

void ReportExecutionError(const CommandContext& context, const RebuildResult& result,
                          QString message, qint64 milliseconds) {
  // The operation that failed, where the compiler's table of places puts it.
  if (result.stop.placed)
    message += QLatin1Char(' ') + Tr("in line %1, column %2 (%3)")
                                      .arg(result.stop.line)
                                      .arg(result.stop.column)
                                      .arg(QString::fromLatin1(result.stop.name));
  ShowResultStatus(
      context, {ResultKind::kExecutionError, Tr("Execution error: %1").arg(message), milliseconds});
  // A buffer that could not be had stops before the run: no place to name.
  if (result.stop.known) message += QLatin1Char('\n') + RunStopText(result.stop);
  if (!LeavingOutWouldDraw(context.shell->chart, result)) {
    ShowMessage(context.services->dialogs, context.window, QMessageBox::Critical,
                Tr("Execution error"), message);
    return;
  }
  // An error of a point where the surface is not defined: offer the
  // surface without such points.
  message += QStringLiteral("\n\n") + Tr("Draw the surface with the undefined points left out?");
  if (ShowMessage(context.services->dialogs, context.window, QMessageBox::Critical,
                  Tr("Execution error"), message,
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
    ToggleLeaveOutUndefined(context);
}

// A compilation error selects its line from the start up to the error
// position, scrolls that line to the top and underlines the place.
void ReportCompilationError(const CommandContext& context, const RebuildResult& result,
                            const QString& message) {
  // The status first: the message box below waits for the user.
  FormulaEditor* editor = context.editor;
  int position = EditorPosition(EditorText(editor), context.shell->files.encoding, result.errorPos);
  QTextBlock line = editor->document()->findBlock(position);
  QTextCursor cursor(editor->document());
  cursor.setPosition(line.position());
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  editor->setTextCursor(cursor);
  editor->verticalScrollBar()->setValue(line.blockNumber());
  editor->ensureCursorVisible();
  // The position is just after the token that failed; that token's last
  // character is the one marked and counted.
  int marked = position > line.position() ? position - 1 : position;
  editor->MarkError(marked);
  QString where =
      Tr("Line %1, column %2").arg(line.blockNumber() + 1).arg(marked - line.position() + 1);
  ShowResultStatus(context, {ResultKind::kCompilationError, Tr("%1: %2").arg(where, message), 0});
  ShowMessage(context.services->dialogs, context.window, QMessageBox::Critical,
              Tr("Compilation error"), message + QLatin1Char('\n') + where);
}

// An execution error selects nothing and names its vertex. Either way the
// Formula page comes back with the message, which the status bar keeps. A
// cancelled evaluation is only noted in the status bar: the user asked for it.
void ReportFormulaError(const CommandContext& context, const RebuildResult& result,
                        qint64 milliseconds) {
  ShowPage(context, true);
  QString message = QCoreApplication::translate("Errors", ErrorMessage(result.error));
  if (result.error == kEvaluationCancelled) {
    ShowResultStatus(context, {ResultKind::kCancelled, QString(), milliseconds});
  } else if (IsCompilationError(result.error)) {
    ReportCompilationError(context, result, message);
  } else {
    ReportExecutionError(context, result, message, milliseconds);
  }
}

void ShowSample(const CommandContext& context, Sample sample) {
  ChartView* view = context.chartView;
  view->SyncFrameSize();
  QElapsedTimer clock;
  clock.start();
  Chart* chart = &context.shell->chart;
  view->Evaluate([chart, sample] {
    ShowSampleSurface(chart, sample);
    return kOk;
  });
  ShowResultStatus(context, {ResultKind::kDrawn, QString(), clock.elapsed()});
  view->ResetTimeRange();
  ShowPage(context, false);
}

}  // namespace

bool LeavingOutWouldDraw(const Chart& chart, const RebuildResult& result) {
  return LeavesOut(result.error) && result.stop.known && !result.stop.inSetup &&
         !chart.leaveOutUndefined;
}

QString RunStopText(const RunStop& stop) {
  if (stop.inSetup) return Tr("in the setup part, before the first vertex");
  auto value = [](const Real80& slot) { return QString::fromStdString(SlotValueText(slot)); };
  return Tr("at p = %1, q = %2, t = %3").arg(value(stop.p), value(stop.q), value(stop.t));
}

void ShowResultStatus(const CommandContext& context, const ResultStatus& result) {
  const ResultStatusRow* row = &kResultStatusRows[0];
  for (const ResultStatusRow& r : kResultStatusRows) {
    if (r.kind == result.kind) row = &r;
  }
  StatusFields* status = context.status;
  status->error->setText(result.error);
  status->grid->setText(row->figures ? GridText(context.shell->chart) : QString());
  status->evaluation->setText(row->figures ? Tr("%1 ms").arg(result.milliseconds) : QString());
  status->timeShown = row->time;
  ShowTimeStatus(context);
  if (row->message) {
    context.window->statusBar()->showMessage(Tr(row->message));
  } else {
    context.window->statusBar()->clearMessage();
  }
}

void ShowTimeStatus(const CommandContext& context) {
  const QScrollBar* timeBar = context.chartView->timeBar();
  context.status->time->setVisible(context.status->timeShown && timeBar->maximum() > 0);
  context.status->time->setText(Tr("t = %1 / %2").arg(timeBar->value()).arg(timeBar->maximum()));
}

void RebuildFromEditor(const CommandContext& context) {
  if (context.shell->chartBesideFormula && context.rebuildBeside) {
    context.rebuildBeside();
    return;
  }
  context.chartView->SyncFrameSize();
  ShellState* shell = context.shell;
  std::string text = CompilerText(EditorText(context.editor), shell->files.encoding);
  RebuildResult result{kOk, 0};
  QElapsedTimer clock;
  clock.start();
  context.chartView->Evaluate([shell, &result, &text] {
    result = RebuildChart(&shell->chart, text);
    return result.error;
  });
  if (result.error == kOk) {
    ShowResultStatus(context, {ResultKind::kDrawn, QString(), clock.elapsed()});
    ShowPage(context, false);
    NoteSurfaceOutside(context);
    return;
  }
  if (shell->closeAfterEvaluation) {  // no message for a window on its way out
    ShowPage(context, true);
    return;
  }
  ReportFormulaError(context, result, clock.elapsed());
}

void RebuildCommand(const CommandContext& context) {
  RebuildFromEditor(context);
  context.chartView->ResetTimeRange();
}

void BridgeCommand(const CommandContext& context) { ShowSample(context, Sample::kBridge); }
void Sine3DCommand(const CommandContext& context) { ShowSample(context, Sample::kSine3D); }
void ArcusTangentCommand(const CommandContext& context) {
  ShowSample(context, Sample::kArcusTangent);
}
void AnimateCommand(const CommandContext& context) { context.chartView->Animate(); }

void ToggleLeaveOutUndefined(const CommandContext& c) {
  Chart* chart = &c.shell->chart;
  chart->leaveOutUndefined = !chart->leaveOutUndefined;
  StoreViewOptions(*chart);
  SyncViewActions(c);
  RebuildCommand(c);
}

}  // namespace qurve
