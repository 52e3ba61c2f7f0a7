// The questions the export commands ask: what to write and where, for a
// picture, an animation, a print and a model. The program's services hold
// them, so that tests answer them without a modal loop.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

#include "output/picture_file.h"
#include "shell/animation_dialog.h"
#include "shell/model_export.h"

class QPrinter;
class QWidget;

namespace qurve {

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

}  // namespace qurve
