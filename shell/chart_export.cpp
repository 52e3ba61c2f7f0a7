/*
 * Sends the chart out of the window as a picture file, an animation, a printed page or a clipboard
 * copy. Each command first checks that a drawn chart exists, then asks the export dialogs for the
 * user's choice. It draws through output/ from the chart's current scene and ViewLook, so the
 * result looks like the view. Animation export hands output::ExportAnimation three hooks: one
 * evaluates a time step through the chart view, one reads the scene, and one drives a progress
 * dialog. Afterwards the view goes back to its own time step. Results show in the window's status
 * bar, and failures in a message box.
 */
#include "shell/chart_export.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QStatusBar>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "output/animation.h"
#include "output/chart_picture.h"
#include "output/gif_encoder.h"
#include "output/whole_file.h"
#include "qurve_version.h"
#include "render/frame32.h"
#include "runtime/status.h"
#include "shell/chart_view.h"
#include "shell/command_context.h"
#include "shell/dialogs.h"
#include "shell/export_dialogs.h"
#include "shell/log_font.h"
#include "shell/services.h"

namespace qurve {

namespace {

// The texts of the export commands, in their own translation context.
struct ExportText {
  // Gives ExportText a static tr() in the "ChartExport" context, which CopyChart in chart_view.cpp
  // also uses for its status text.
  Q_DECLARE_TR_FUNCTIONS(ChartExport)
};

const QString kCaption = QStringLiteral(QURVE_PRODUCT_NAME);

// A message box owned by the window, through the services' dialogs.
void Tell(const CommandContext& context, QMessageBox::Icon icon, const QString& caption,
          const QString& text) {
  ShowMessage(context.services->dialogs, context.window, icon, caption, text);
}

// True only when the chart is ready and its current scene has vertices; otherwise the user is told
// and every command stops before any dialog opens.
bool ChartToExport(const CommandContext& context) {
  const Chart& chart = context.shell->chart;
  if (ChartReady(chart) && CurrentChartScene(chart).vertices) return true;
  Tell(context, QMessageBox::Information, kCaption,
       ExportText::tr("There is no chart yet: draw the formula first."));
  return false;
}

// The chart view's frame size (device pixels), so that a picture at the
// size offered is the one the view shows.
QSize ChartSize(const CommandContext& context) {
  // An empty size, as a hidden or zero-width canvas gives, falls back to the default picture size.
  QSize size = context.chartView->DeviceSize();
  return size.isEmpty() ? QSize(output::kDefaultPictureWidth, output::kDefaultPictureHeight) : size;
}

// A window never waits for a pipe's reader: such a pipe is an error.
constexpr io::WriteRules kNoWaiting{.waitForReader = false};

// A size as people read it: "512 bytes", "1.9 MB".
QString SizeText(int64_t bytes) {
  // One decimal in SI units, so 1900000 bytes reads as "1.9 MB".
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Says in the status bar of `widget`'s window where a picture went.
void ShowWhereItWent(QWidget* widget, const QString& text) {
  // Only a QMainWindow has a status bar here; under any other window the text is not shown.
  if (auto* main = qobject_cast<QMainWindow*>(widget->window()))
    main->statusBar()->showMessage(text);
}

QString SavedText(const output::AnimationResult& r) {
  // Used only for a written animation: the first file is named in full, and with several files
  // only the last one's file name is added. The %n count picks the plural form, e.g. "Saved 3
  // pictures, …".
  const QString first = QString::fromLocal8Bit(r.files.front().c_str());
  if (r.files.size() == 1) return ExportText::tr("Saved %1 (%2)").arg(first, SizeText(r.bytes));
  return ExportText::tr("Saved %n pictures, %1 to %2 (%3)", "", static_cast<int>(r.files.size()))
      .arg(first, QFileInfo(QString::fromLocal8Bit(r.files.back().c_str())).fileName(),
           SizeText(r.bytes));
}

// What the animation's frames are: the time steps 0..tmax, or the step the
// chart shows for a turn alone.
output::AnimationSpec AnimationSpecOf(const AnimationChoice& choice, int32_t tmax,
                                      int32_t shownStep, const output::PictureLook& look) {
  output::AnimationSpec spec;
  spec.size = choice.size;
  // With time steps and tmax 20 the frames run from 0 to 20; for a turn alone with step 7 shown,
  // first and last are both 7.
  spec.first = choice.stepTime ? 0 : shownStep;
  spec.last = choice.stepTime ? tmax : shownStep;
  spec.format = choice.format;
  spec.fps = choice.fps;
  spec.look = look;
  spec.writeRules = kNoWaiting;
  spec.turnFrames = choice.turnFrames;
  spec.stepTime = choice.stepTime;
  return spec;
}

// The reason comes from whichever of encoding or writing failed.
void FileError(const CommandContext& context, const QString& path, const std::string& reason) {
  Tell(context, QMessageBox::Critical, kCaption,
       ExportText::tr("Cannot write %1:\n%2").arg(path, QString::fromStdString(reason)));
}

}  // namespace

void ExportPictureCommand(const CommandContext& context) {
  if (!ChartToExport(context)) return;
  PictureChoice choice;
  if (!context.services->exportDialogs.choosePicture(context.window, ChartSize(context), &choice))
    return;
  const ShellState& shell = *context.shell;
  QByteArray bytes;
  std::string reason;
  std::string path = choice.path.toLocal8Bit().toStdString();
  // If encoding fails the file is never opened; either failure fills the same reason.
  if (!output::EncodeChartPicture(CurrentChartScene(shell.chart), ViewLook(shell), choice.size,
                                  choice.format, &bytes, &reason) ||
      !output::WriteWholeFile(path, bytes, &reason, kNoWaiting)) {
    FileError(context, choice.path, reason);
    return;
  }
  ShowWhereItWent(context.window,
                  ExportText::tr("Saved %1 (%2)").arg(choice.path, SizeText(bytes.size())));
}

void ExportAnimationCommand(const CommandContext& context) {
  if (!ChartToExport(context)) return;
  ChartView* view = context.chartView;
  const ShellState& shell = *context.shell;
  Chart* chart = &context.shell->chart;
  // A negative tmax counts as 0, so the dialog and the check below see no time steps.
  const int32_t tmax = std::max(chart->working().tmax, 0);
  AnimationChoice choice;
  if (!context.services->exportDialogs.chooseAnimation(context.window, {ChartSize(context), tmax},
                                                       &choice))
    return;
  // Time only with tmax 0 would give a single picture; adding turn frames lets the export go on.
  if (choice.stepTime && choice.turnFrames == 0 && tmax == 0) {
    Tell(context, QMessageBox::Information, kCaption,
         ExportText::tr("This chart has no time steps (tmax = 0), so an animation over "
                        "time would be a single picture. Choose a turn of the view in "
                        "Export Animation to make a turntable."));
    return;
  }
  view->StopAnimation();  // its ticks would step the time under the export
  const output::AnimationSpec spec =
      AnimationSpecOf(choice, tmax, view->state().timeStep, ViewLook(shell));
  // The frame count is the progress dialog's maximum.
  const int total = output::AnimationFrameCount(spec);
  QProgressDialog progress(ExportText::tr("Exporting the animation..."), ExportText::tr("Cancel"),
                           0, total, context.window);
  progress.setWindowTitle(ExportText::tr("Export Animation"));
  progress.setWindowModality(Qt::WindowModal);
  // The dialog appears only if the export lasts longer than 300 ms.
  progress.setMinimumDuration(300);
  output::AnimationHooks hooks{
      [view, chart](int32_t step) {
        // Each frame's evaluation goes through the view's runner, so the canvas keeps its old
        // frame meanwhile.
        return view->Evaluate([chart, step] { return EvaluateTimeStep(chart, step); });
      },
      [chart] { return CurrentChartScene(*chart); },
      [&progress](int done, int all) {
        progress.setLabelText(ExportText::tr("Exporting frame %1 of %2...").arg(done).arg(all));
        progress.setValue(done);
        // Events are pumped so that Cancel can be clicked; returning false asks the exporter to
        // stop.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
      }};
  output::AnimationResult r =
      output::ExportAnimation(choice.path.toLocal8Bit().toStdString(), spec, hooks);
  // Closes the progress dialog before any message appears.
  progress.reset();
  // The chart shows its own step again, as before the export.
  view->SetTimeStep(view->state().timeStep);
  if (r.outcome == output::AnimationOutcome::kWritten) {
    ShowWhereItWent(context.window, SavedText(r));
  } else if (r.outcome == output::AnimationOutcome::kCancelled) {
    ShowWhereItWent(context.window, ExportText::tr("Export cancelled: no file was written"));
  } else if (r.outcome == output::AnimationOutcome::kEvaluationError) {
    // The error text is translated in the "Errors" context and names the time step it stopped at.
    Tell(context, QMessageBox::Critical, ExportText::tr("Execution error"),
         ExportText::tr("%1 (at t = %2)")
             .arg(QCoreApplication::translate("Errors", ErrorMessage(r.error)))
             .arg(r.step));
  } else {
    Tell(context, QMessageBox::Critical, kCaption, QString::fromStdString(r.message));
  }
}

void PaintPrintedChart(QPainter* painter, const CommandContext& context, bool forPaper) {
  output::PictureLook look = ViewLook(*context.shell);
  // Paper colours apply only to this printed copy; the view keeps the screen's colours.
  if (forPaper) look.colours = PaperColours(look.colours);
  output::VectorScene scene =
      output::ChartVectorScene(CurrentChartScene(context.shell->chart), look, ChartSize(context));
  output::PaintVectorScene(painter, scene, QRectF(painter->viewport()));
}

// The vector scene fitted to the page: lines stay sharp at the printer's
// resolution.
void PrintCommand(const CommandContext& context) {
  if (!ChartToExport(context)) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(ExportText::tr(QURVE_PRODUCT_NAME " chart"));
  bool forPaper = context.shell->printForPaper;
  if (!context.services->exportDialogs.choosePrint(context.window, &printer, &forPaper)) return;
  // Kept in the shell state, so the next print's dialog offers the same choice.
  context.shell->printForPaper = forPaper;
  QPainter painter;
  // A failure at begin or at end gives the same message, and nothing is said in the status bar.
  if (!painter.begin(&printer)) {
    Tell(context, QMessageBox::Critical, kCaption, ExportText::tr("Cannot print."));
    return;
  }
  PaintPrintedChart(&painter, context, forPaper);
  if (!painter.end()) {
    Tell(context, QMessageBox::Critical, kCaption, ExportText::tr("Cannot print."));
    return;
  }
  // When printing to a file, its native path is named; otherwise the printer's name is.
  const QString where = printer.outputFileName().isEmpty()
                            ? printer.printerName()
                            : QDir::toNativeSeparators(printer.outputFileName());
  ShowWhereItWent(context.window, ExportText::tr("Printed the chart to %1").arg(where));
}

void CopyChartCommand(const CommandContext& context) {
  // CopyChart checks again, and also does nothing while an evaluation runs.
  if (ChartToExport(context)) CopyChart(context.chartView);
}

}  // namespace qurve
