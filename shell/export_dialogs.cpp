/*
 * Answers the export questions with real modal dialogs: RealExportDialogs fills an ExportDialogs
 * value with a picture question, AskAnimation, a print question and ModelDialog(). The picture
 * question runs two dialogs in turn. First comes a form for format and pixel size, then a
 * save-file dialog whose filter and default suffix follow the chosen format. Cancelling either
 * returns false and leaves *choice as it was. The print question adds a colour page to the system
 * print dialog and writes the choice back only on acceptance.
 */
#include "shell/export_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>

namespace qurve {

namespace {

// The export commands' translation context.
struct ExportText {
  // Gives ExportText a static tr() under the ChartExport context, the one the QT_TRANSLATE_NOOP
  // marks below use, so the table's untranslated keys find their translations where they are
  // shown.
  Q_DECLARE_TR_FUNCTIONS(ChartExport)
};

// One offered format: its label for the combo box, its filter for the file dialog, and the suffix
// for a bare name.
struct FormatChoice {
  output::PictureFormat format;
  const char* label;
  const char* filter;
  const char* suffix;
};

// Items enter the combo box in this order, so the box's current index is an index into this array.
const FormatChoice kPictureChoices[] = {
    {output::PictureFormat::kPng, QT_TRANSLATE_NOOP("ChartExport", "PNG picture"),
     QT_TRANSLATE_NOOP("ChartExport", "PNG picture (*.png)"), "png"},
    {output::PictureFormat::kSvg, QT_TRANSLATE_NOOP("ChartExport", "SVG drawing"),
     QT_TRANSLATE_NOOP("ChartExport", "SVG drawing (*.svg)"), "svg"},
    {output::PictureFormat::kPdf, QT_TRANSLATE_NOOP("ChartExport", "PDF document"),
     QT_TRANSLATE_NOOP("ChartExport", "PDF document (*.pdf)"), "pdf"},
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
    // Each side spans 1 to output::kMaxPictureSide; setValue clamps a chart size outside that, so
    // a zero-height chart starts at 1 px.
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
  // Cancelling the form returns before any file dialog appears.
  if (dialog.exec() != QDialog::Accepted) return false;
  const FormatChoice& chosen = choices[format->currentIndex()];
  QFileDialog files(owner, title);
  files.setAcceptMode(QFileDialog::AcceptSave);
  files.setNameFilter(ExportText::tr(chosen.filter));
  // A typed name without a suffix gets the chosen one, so "chart" with SVG chosen becomes
  // "chart.svg".
  files.setDefaultSuffix(QString::fromLatin1(chosen.suffix));
  if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return false;
  *choice = {files.selectedFiles().first(), chosen.format, QSize(width->value(), height->value())};
  return true;
}

// The system's print dialog with a page of our own for the chart's colours.
bool AskPrint(QWidget* owner, QPrinter* printer, bool* forPaper) {
  // The dialog edits *printer in place; *forPaper is written only after acceptance, so a cancel
  // keeps the value it came in with.
  QPrintDialog dialog(printer, owner);
  auto* page = new QWidget;
  page->setWindowTitle(ExportText::tr("Chart"));
  auto* form = new QFormLayout(page);
  auto* colours = new QComboBox(page);
  colours->setObjectName(QStringLiteral("printColours"));
  colours->addItem(ExportText::tr("For paper (white background, dark lines)"));
  colours->addItem(ExportText::tr("Screen colours"));
  // Index 0 is paper and 1 the screen, the same mapping read back after acceptance.
  colours->setCurrentIndex(*forPaper ? 0 : 1);
  colours->setToolTip(
      ExportText::tr("For paper prints the chart on white with its lines "
                     "darkened enough to print clearly; screen colours "
                     "print it as the window shows it."));
  form->addRow(ExportText::tr("&Colours:"), colours);
  dialog.setOptionTabs({page});
  if (dialog.exec() != QDialog::Accepted) return false;
  *forPaper = colours->currentIndex() == 0;
  return true;
}

}  // namespace

// The braced values fill ExportDialogs in field order (choosePicture, chooseAnimation,
// choosePrint, chooseModel); the lambda binds the picture question to its title and format table.
ExportDialogs RealExportDialogs() {
  return {[](QWidget* owner, QSize size, PictureChoice* choice) {
            return AskFormatSizeAndFile(owner, ExportText::tr("Export Picture"), kPictureChoices,
                                        size, choice);
          },
          AskAnimation, AskPrint, ModelDialog()};
}

}  // namespace qurve
