/*
 * Asks for a model format, an optional size and solid thickness, then a save path, and writes the
 * chart's surface to that file. BuildForm makes the widgets and a lambda that keeps them
 * consistent, enabling size and thickness only for mesh formats. AskModel fills the form from the
 * previous ModelChoice, runs the form and then a save dialog, and writes the answers back into the
 * choice. ModelDialog wraps AskModel with a last answer kept across calls. ExportModelCommand
 * checks for a surface, asks through the services' chooseModel, encodes with EncodeChartModel,
 * writes the bytes and reports in a message box or the status bar.
 */
#include "shell/model_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLocale>
#include <QMainWindow>
#include <QStatusBar>
#include <memory>

#include "evaluation/pipeline.h"
#include "output/whole_file.h"
#include "qurve_version.h"
#include "shell/command_context.h"
#include "shell/dialogs.h"
#include "shell/services.h"
#include "shell/shell_state.h"

namespace qurve {

namespace {

// Exists only to give tr() the "ModelExport" context, which is the context the filter strings
// below are marked in, so their translations are found.
struct ModelText {
  Q_DECLARE_TR_FUNCTIONS(ModelExport)
};

const QString kCaption = QStringLiteral(QURVE_PRODUCT_NAME);

// The file dialog's filter of each format, in the order of kModelFormats.
const char* const kModelFilters[] = {
    QT_TRANSLATE_NOOP("ModelExport", "STL model (*.stl)"),
    QT_TRANSLATE_NOOP("ModelExport", "Wavefront OBJ model (*.obj)"),
    QT_TRANSLATE_NOOP("ModelExport", "PLY model with colours (*.ply)"),
    QT_TRANSLATE_NOOP("ModelExport", "glTF binary model with colours (*.glb)"),
    QT_TRANSLATE_NOOP("ModelExport", "3MF model (*.3mf)"),
    QT_TRANSLATE_NOOP("ModelExport", "CSV points (*.csv)"),
};
// A format's filter is found by indexing this table with the format's integer value and with the
// combo box index, so both tables need one entry per format in the same order.
static_assert(std::size(kModelFilters) == std::size(output::kModelFormats));

// A length spin box: millimetres, or the formula's units.
QDoubleSpinBox* LengthBox(QWidget* parent, double value) {
  auto* box = new QDoubleSpinBox(parent);
  // The minimum keeps every value above 0, because a size or thickness of 0 in the request means
  // the option is off.
  box->setRange(0.001, 1e6);
  box->setDecimals(3);
  box->setValue(value);
  return box;
}

// The solid's thickness is in the model's units: millimetres once the model
// has a size, else the formula's.
void ShowThicknessUnit(QDoubleSpinBox* thickness, bool scaled) {
  thickness->setSuffix(scaled ? ModelText::tr(" mm") : ModelText::tr(" (formula units)"));
}

struct ModelForm {
  QComboBox* format;
  QCheckBox* scale;
  QDoubleSpinBox* size;
  QCheckBox* solid;
  QDoubleSpinBox* thickness;
};

ModelForm BuildForm(QDialog* dialog, QFormLayout* form) {
  ModelForm f;
  f.format = new QComboBox(dialog);
  for (const output::ModelFormatInfo& info : output::kModelFormats)
    f.format->addItem(ModelText::tr(kModelFilters[static_cast<int>(info.format)]));
  f.scale = new QCheckBox(ModelText::tr("&Scale the largest extent to"), dialog);
  f.size = LengthBox(dialog, 80);
  f.size->setSuffix(ModelText::tr(" mm"));
  f.solid = new QCheckBox(ModelText::tr("S&olid for printing, thickness"), dialog);
  f.thickness = LengthBox(dialog, 2);
  ShowThicknessUnit(f.thickness, false);
  form->addRow(ModelText::tr("&Format:"), f.format);
  form->addRow(f.scale, f.size);
  form->addRow(f.solid, f.thickness);
  // Captures the struct of widget pointers by value, so the lambda stays valid after BuildForm
  // returns; the widgets belong to the dialog. With CSV, scale and solid are disabled, and the
  // thickness unit follows the scale box.
  auto enable = [f] {
    const bool mesh = f.format->currentIndex() != static_cast<int>(output::ModelFormat::kCsv);
    f.scale->setEnabled(mesh);
    f.solid->setEnabled(mesh);
    f.size->setEnabled(mesh && f.scale->isChecked());
    f.thickness->setEnabled(mesh && f.solid->isChecked());
    ShowThicknessUnit(f.thickness, f.scale->isChecked());
  };
  QObject::connect(f.format, &QComboBox::currentIndexChanged, dialog, enable);
  QObject::connect(f.scale, &QCheckBox::toggled, dialog, enable);
  QObject::connect(f.solid, &QCheckBox::toggled, dialog, enable);
  // Run once by hand so the initial enabled state and suffix are right before any signal fires.
  enable();
  return f;
}

// Used for encode and write failures, shown as critical messages under the product caption.
void Tell(const CommandContext& context, const QString& text) {
  ShowMessage(context.services->dialogs, context.window, QMessageBox::Critical, kCaption, text);
}

}  // namespace

bool AskModel(QWidget* owner, ModelChoice* choice) {
  QDialog dialog(owner);
  dialog.setWindowTitle(ModelText::tr("Export Model"));
  auto* form = new QFormLayout(&dialog);
  ModelForm f = BuildForm(&dialog, form);
  const output::ModelShape& last = choice->request.shape;
  f.format->setCurrentIndex(static_cast<int>(choice->request.format));
  // setChecked emits toggled when the state changes, which reruns the enable lambda; with no
  // earlier size the box keeps its default of 80 mm.
  f.scale->setChecked(last.size > 0);
  if (last.size > 0) f.size->setValue(last.size);
  f.solid->setChecked(last.thickness > 0);
  if (last.thickness > 0) f.thickness->setValue(last.thickness);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  const output::ModelFormatInfo& info = output::kModelFormats[f.format->currentIndex()];
  QFileDialog files(owner, ModelText::tr("Export Model"));
  files.setAcceptMode(QFileDialog::AcceptSave);
  files.setNameFilter(ModelText::tr(kModelFilters[f.format->currentIndex()]));
  files.setDefaultSuffix(QString::fromLatin1(info.extension));
  // Proposes the last file's folder and base name without its extension, so the default suffix of
  // the newly chosen format is added: "/models/surf.stl" with OBJ chosen becomes "/models/surf",
  // saved as surf.obj.
  if (!choice->path.isEmpty()) {
    const QFileInfo last(choice->path);
    files.selectFile(last.absolutePath() + QLatin1Char('/') + last.completeBaseName());
  }
  // Cancelling either dialog returns before anything is written into *choice, so the caller's
  // previous answer is left intact.
  if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return false;
  choice->path = files.selectedFiles().first();
  choice->request.format = info.format;
  const bool mesh = info.format != output::ModelFormat::kCsv;
  // CSV stores 0 for both, whatever the greyed-out boxes still show.
  choice->request.shape.size = mesh && f.scale->isChecked() ? f.size->value() : 0;
  choice->request.shape.thickness = mesh && f.solid->isChecked() ? f.thickness->value() : 0;
  return true;
}

std::function<bool(QWidget* owner, ModelChoice* choice)> ModelDialog() {
  // Shared so that every copy of the returned function sees one last answer, which starts
  // default-constructed.
  auto last = std::make_shared<ModelChoice>();
  return [last](QWidget* owner, ModelChoice* choice) {
    *choice = *last;
    // A cancelled question leaves the remembered answer unchanged.
    if (!AskModel(owner, choice)) return false;
    *last = *choice;
    return true;
  };
}

void ExportModelCommand(const CommandContext& context) {
  const Chart& chart = context.shell->chart;
  // Having no surface is reported as information rather than as an error, and nothing is asked.
  if (!ChartReady(chart) || !ChartSurface(chart)) {
    ShowMessage(context.services->dialogs, context.window, QMessageBox::Information, kCaption,
                ModelText::tr("There is no chart yet: draw the formula first."));
    return;
  }
  ModelChoice choice;
  // An unset chooseModel makes the command do nothing.
  if (!context.services->exportDialogs.chooseModel ||
      !context.services->exportDialogs.chooseModel(context.window, &choice))
    return;
  std::string bytes, reason;
  output::ModelSummary summary;
  if (!output::EncodeChartModel(chart, choice.request, &bytes, &reason, &summary)) {
    Tell(context,
         ModelText::tr("Cannot export the model:\n%1").arg(QString::fromStdString(reason)));
    return;
  }
  // fromRawData does not copy, so `bytes` has to outlive `data`; both are locals that live until
  // the function returns.
  const QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
  if (!output::WriteWholeFile(choice.path.toLocal8Bit().toStdString(), data, &reason,
                              {.waitForReader = false})) {
    Tell(context,
         ModelText::tr("Cannot write %1:\n%2").arg(choice.path, QString::fromStdString(reason)));
    return;
  }
  // SI units with one decimal: 1500 bytes read as "1.5 kB".
  const QString size =
      QLocale().formattedDataSize(qint64(bytes.size()), 1, QLocale::DataSizeSIFormat);
  // For CSV the vertex count is reported as points and no triangles are mentioned.
  QString text =
      choice.request.format == output::ModelFormat::kCsv
          ? ModelText::tr("Saved %1 (%2, %3 points)").arg(choice.path, size).arg(summary.vertices)
          : ModelText::tr("Saved %1 (%2, %3 vertices, %4 triangles)")
                .arg(choice.path, size)
                .arg(summary.vertices)
                .arg(summary.triangles);
  // Success is shown only when the window is a QMainWindow; otherwise the export ends silently.
  if (auto* main = qobject_cast<QMainWindow*>(context.window)) main->statusBar()->showMessage(text);
}

}  // namespace qurve
