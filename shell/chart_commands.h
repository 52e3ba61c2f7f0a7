// The commands that draw the chart: drawing the formula (the Chart tab or
// Draw Formula, or again with undefined points left out or not), the three
// sample surfaces and Animate, with the status bar's figures and the report
// of a formula's error.
#pragma once

#include <QString>
#include <QtGlobal>

#include "evaluation/pipeline.h"

namespace qurve {

struct CommandContext;

// What a drawing of the chart from the editor or a sample ended in.
enum class ResultKind { kDrawn, kCancelled, kCompilationError, kExecutionError };
struct ResultStatus {
  ResultKind kind;
  QString error;  // for the error field: what failed and where; empty for none
  qint64 milliseconds = 0;
};
// Sets every field of the status bar from one result, so that nothing said
// about an earlier one stays: the error, the grid and the evaluation's
// time, t and tmax, and the note in the bar's left part.
void ShowResultStatus(const CommandContext& context, const ResultStatus& result);
// t and tmax as the time bar stands, shown while the last result was a
// drawn chart with time steps.
void ShowTimeStatus(const CommandContext& context);

// Where an execution error stopped, as the rebuild reported it: the setup
// part, or the vertex (p and q as the walk left them, and t).
QString RunStopText(const RunStop& stop);
// The error stopped at a vertex where the surface is not defined and the
// chart does not leave such points out yet: leaving them out would draw it.
bool LeavingOutWouldDraw(const Chart& chart, const RebuildResult& result);

// Rebuilds the chart from the editor's text on the evaluation runner (a
// formula that loops for ever can be cancelled). Success shows the Chart
// page; an error brings the Formula page back with its message.
void RebuildFromEditor(const CommandContext& context);
// The same as selecting the "Chart" tab, also when it is already selected:
// the chart is rebuilt and the time range starts again at 0.
void RebuildCommand(const CommandContext& context);
void BridgeCommand(const CommandContext& context);
void Sine3DCommand(const CommandContext& context);
void ArcusTangentCommand(const CommandContext& context);
void AnimateCommand(const CommandContext& context);
// Leaves undefined points out of the surface (or not) and draws the
// formula again with the choice.
void ToggleLeaveOutUndefined(const CommandContext& context);

}  // namespace qurve
