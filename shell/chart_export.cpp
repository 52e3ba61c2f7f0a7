#include "shell/chart_export.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSpinBox>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "output/animation.h"
#include "output/chart_picture.h"
#include "output/gif_encoder.h"
#include "output/whole_file.h"
#include "runtime/status.h"
#include "shell/chart_view.h"
#include "shell/command_context.h"
#include "shell/dialogs.h"
#include "shell/log_font.h"
#include "shell/services.h"

namespace qurve {

namespace {

// The texts of the export commands, in their own translation context.
struct ExportText {
  Q_DECLARE_TR_FUNCTIONS(ChartExport)
};

const QString kCaption = QStringLiteral("Surface Plot");

struct FormatChoice {
  output::PictureFormat format;
  const char* label;
  const char* filter;
  const char* suffix;
};

const FormatChoice kPictureChoices[] = {
    {output::PictureFormat::kPng, QT_TRANSLATE_NOOP("ChartExport", "PNG picture"),
     QT_TRANSLATE_NOOP("ChartExport", "PNG picture (*.png)"), "png"},
    {output::PictureFormat::kSvg, QT_TRANSLATE_NOOP("ChartExport", "SVG drawing"),
     QT_TRANSLATE_NOOP("ChartExport", "SVG drawing (*.svg)"), "svg"},
    {output::PictureFormat::kPdf, QT_TRANSLATE_NOOP("ChartExport", "PDF document"),
     QT_TRANSLATE_NOOP("ChartExport", "PDF document (*.pdf)"), "pdf"},
};
const FormatChoice kAnimationChoices[] = {
    {output::PictureFormat::kGif, QT_TRANSLATE_NOOP("ChartExport", "Animated GIF"),
     QT_TRANSLATE_NOOP("ChartExport", "Animated GIF (*.gif)"), "gif"},
    {output::PictureFormat::kPng, QT_TRANSLATE_NOOP("ChartExport", "Numbered PNG pictures"),
     QT_TRANSLATE_NOOP("ChartExport", "PNG pictures (*.png)"), "png"},
};

// One dialog for the format and the size, then the file dialog for the name.
template <size_t N>
bool AskFormatSizeAndFile(QWidget* owner, const QString& title, const FormatChoice (&choices)[N],
                          QSize chartSize, PictureChoice* choice) {
  QDialog dialog(owner);
  dialog.setWindowTitle(title);
  auto* form = new QFormLayout(&dialog);
  auto* format = new QComboBox(&dialog);
  for (const FormatChoice& c : choices) format->addItem(ExportText::tr(c.label));
  auto side = [&](int value) {
    auto* box = new QSpinBox(&dialog);
    box->setRange(1, output::kMaxPictureSide);
    box->setValue(value);
    box->setSuffix(ExportText::tr(" px"));
    return box;
  };
  QSpinBox* width = side(chartSize.width());
  QSpinBox* height = side(chartSize.height());
  form->addRow(ExportText::tr("&Format:"), format);
  form->addRow(ExportText::tr("&Width:"), width);
  form->addRow(ExportText::tr("&Height:"), height);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  const FormatChoice& chosen = choices[format->currentIndex()];
  QFileDialog files(owner, title);
  files.setAcceptMode(QFileDialog::AcceptSave);
  files.setNameFilter(ExportText::tr(chosen.filter));
  files.setDefaultSuffix(QString::fromLatin1(chosen.suffix));
  if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return false;
  *choice = {files.selectedFiles().first(), chosen.format, QSize(width->value(), height->value())};
  return true;
}

// A message box owned by the window, through the services' dialogs.
void Tell(const CommandContext& context, QMessageBox::Icon icon, const QString& caption,
          const QString& text) {
  ShowMessage(context.services->dialogs, context.window, icon, caption, text);
}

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
  QSize size = context.chartView->DeviceSize();
  return size.isEmpty() ? QSize(800, 600) : size;
}

// A window never waits for a pipe's reader: such a pipe is an error.
constexpr io::WriteRules kNoWaiting{.waitForReader = false};

// Every picture shows the chart as the view does: its style, zoom and values
// in the editor's font.
output::PictureLook ViewLook(const ShellState& shell) {
  const ConfigBlock& config = shell.preferences->configBlock;
  output::PictureLook look =
      output::CurrentPictureLook(shell.chart, FontFromLogFont(config.editorFont));
  look.colours = ChartColoursOf(config);
  return look;
}

void FileError(const CommandContext& context, const QString& path, const std::string& reason) {
  Tell(context, QMessageBox::Critical, kCaption,
       ExportText::tr("Cannot write %1:\n%2").arg(path, QString::fromStdString(reason)));
}

}  // namespace

ExportDialogs RealExportDialogs() {
  return {[](QWidget* owner, QSize size, PictureChoice* choice) {
            return AskFormatSizeAndFile(owner, ExportText::tr("Export Picture"), kPictureChoices,
                                        size, choice);
          },
          [](QWidget* owner, QSize size, PictureChoice* choice) {
            return AskFormatSizeAndFile(owner, ExportText::tr("Export Animation"),
                                        kAnimationChoices, size, choice);
          }};
}

void ExportPictureCommand(const CommandContext& context) {
  if (!ChartToExport(context)) return;
  PictureChoice choice;
  if (!context.services->exportDialogs.choosePicture(context.window, ChartSize(context), &choice))
    return;
  const ShellState& shell = *context.shell;
  QByteArray bytes;
  std::string reason;
  std::string path = choice.path.toLocal8Bit().toStdString();
  if (!output::EncodeChartPicture(CurrentChartScene(shell.chart), ViewLook(shell), choice.size,
                                  choice.format, &bytes, &reason) ||
      !output::WriteWholeFile(path, bytes, &reason, kNoWaiting))
    FileError(context, choice.path, reason);
}

void ExportAnimationCommand(const CommandContext& context) {
  if (!ChartToExport(context)) return;
  PictureChoice choice;
  if (!context.services->exportDialogs.chooseAnimation(context.window, ChartSize(context), &choice))
    return;
  ChartView* view = context.chartView;
  view->StopAnimation();  // its ticks would step the time under the export
  const ShellState& shell = *context.shell;
  Chart* chart = &context.shell->chart;
  int32_t tmax = std::max(chart->working().tmax, 0);
  QProgressDialog progress(ExportText::tr("Exporting the animation..."), ExportText::tr("Cancel"),
                           0, tmax + 1, context.window);
  progress.setWindowTitle(ExportText::tr("Export Animation"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  output::AnimationSpec spec{choice.size,     0,         tmax, choice.format, output::kDefaultFps,
                             ViewLook(shell), kNoWaiting};
  output::AnimationHooks hooks{
      [view, chart](int32_t step) {
        return view->Evaluate([chart, step] { return EvaluateTimeStep(chart, step); });
      },
      [chart] { return CurrentChartScene(*chart); },
      [&progress](int done, int) {
        progress.setValue(done);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
      }};
  output::AnimationResult r =
      output::ExportAnimation(choice.path.toLocal8Bit().toStdString(), spec, hooks);
  progress.reset();
  // The chart shows its own step again, as before the export.
  view->SetTimeStep(view->state().timeStep);
  if (r.outcome == output::AnimationOutcome::kEvaluationError) {
    Tell(context, QMessageBox::Critical, ExportText::tr("Execution error"),
         ExportText::tr("%1 (at t = %2)")
             .arg(QCoreApplication::translate("Errors", ErrorMessage(r.error)))
             .arg(r.step));
  } else if (r.outcome == output::AnimationOutcome::kFailed) {
    Tell(context, QMessageBox::Critical, kCaption, QString::fromStdString(r.message));
  }
}

// The vector scene fitted to the page: lines stay sharp at the printer's
// resolution.
void PrintCommand(const CommandContext& context) {
  if (!ChartToExport(context)) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(ExportText::tr("Surface Plot chart"));
  QPrintDialog dialog(&printer, context.window);
  if (dialog.exec() != QDialog::Accepted) return;
  QPainter painter;
  if (!painter.begin(&printer)) {
    Tell(context, QMessageBox::Critical, kCaption, ExportText::tr("Cannot print."));
    return;
  }
  output::VectorScene scene = output::ChartVectorScene(
      CurrentChartScene(context.shell->chart), ViewLook(*context.shell), ChartSize(context));
  output::PaintVectorScene(&painter, scene, QRectF(painter.viewport()));
  painter.end();
}

void CopyChart(ChartView* view) {
  if (!ChartReady(view->shownChart()) || view->EvaluationBusy()) return;
  QImage picture = output::ChartPicture(CurrentChartScene(view->shownChart()),
                                        ViewLook(view->shellState()), view->DeviceSize());
  if (picture.isNull()) return;
  QApplication::clipboard()->setImage(picture.convertToFormat(QImage::Format_RGB32));
}

void CopyChartCommand(const CommandContext& context) {
  if (ChartToExport(context)) CopyChart(context.chartView);
}

}  // namespace qurve
