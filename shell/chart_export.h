// The chart out of the window: Export Picture, Export Animation, Print and
// Copy Chart. Every picture is drawn by output/ from the chart's current
// scene, so each way of drawing the chart shows in all of them.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

#include "output/picture_file.h"
#include "shell/animation_dialog.h"
#include "shell/model_export.h"

class QPainter;
class QPrinter;
class QWidget;

namespace qurve {

class ChartView;
struct CommandContext;

struct PictureChoice {
  QString path;
  output::PictureFormat format = output::PictureFormat::kPng;
  QSize size;
};

// The questions the export commands ask, replaceable (in the program's
// services) so that tests answer them without a modal loop. Each starts from
// the chart's size and returns false when cancelled.
struct ExportDialogs {
  // Format (PNG, SVG, PDF) and size, then the file.
  std::function<bool(QWidget* owner, QSize chartSize, PictureChoice* choice)> choosePicture;
  // GIF, video or numbered PNGs, size, frame rate, time steps or a turn or
  // both, then the file.
  std::function<bool(QWidget* owner, const AnimationOffer& offer, AnimationChoice* choice)>
      chooseAnimation;
  // The printer and its settings, and the chart's colours on paper: for
  // paper (*forPaper true, as it comes in) or the screen's.
  std::function<bool(QWidget* owner, QPrinter* printer, bool* forPaper)> choosePrint;
  // Format, size and solid, then the file (File > Export Model).
  std::function<bool(QWidget* owner, ModelChoice* choice)> chooseModel;
};
// The real questions.
ExportDialogs RealExportDialogs();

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
// The chart's picture, at the chart view's size, on the clipboard. Every
// export and the copy say in the window's status bar where the picture went
// and how large it is.
void CopyChartCommand(const CommandContext& context);
void CopyChart(ChartView* view);

}  // namespace qurve
