// The chart out of the window: Export Picture, Export Animation, Print and
// Copy Chart. Every picture is drawn by output/ from the chart's current
// scene, so each way of drawing the chart shows in all of them.
#pragma once

class QPainter;

namespace qurve {

struct CommandContext;

void ExportPictureCommand(const CommandContext& context);
// t from 0 to tmax in steps of 1, a turn of the view at the step shown, or
// both, with a progress dialog and Cancel; the chart shows its own time step
// again afterwards. A chart without time steps animates only by a turn.
void ExportAnimationCommand(const CommandContext& context);
// The printer dialog offers the chart's colours for paper (a white
// background, the lines dark enough to print; the default) or the screen's;
// the choice holds for the run's next print.
void PrintCommand(const CommandContext& context);
// The chart as the printer gets it, on any painter: the vector scene at the
// chart view's proportions fitted to the painter's viewport.
void PaintPrintedChart(QPainter* painter, const CommandContext& context, bool forPaper);
// The chart's picture, at the chart view's size, on the clipboard (CopyChart).
// Every export and the copy say in the window's status bar where the picture
// went and how large it is.
void CopyChartCommand(const CommandContext& context);

}  // namespace qurve
