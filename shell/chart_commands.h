// The commands that draw the chart: drawing the formula (the Chart tab or
// Draw Formula), the three sample surfaces and Animate, with the status
// bar's figures and the report of a formula's error.
#pragma once

namespace qurve {

struct CommandContext;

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

}  // namespace qurve
