#include "shell/properties.h"

#include <QDialogButtonBox>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "qurve_version.h"
#include "shell/chart_view.h"
#include "shell/command_context.h"
#include "shell/formula_editor.h"
#include "shell/help_window.h"
#include "shell/properties_pages.h"
#include "shell/services.h"

namespace qurve {

namespace {

// The palette stores blue, green, red and a reserved byte; the sheet works
// in RGB.
QRgb RgbOf(const PaletteEntry& entry) { return qRgb(entry.red, entry.green, entry.blue); }

PaletteEntry EntryOf(QRgb rgb) {
  return {static_cast<uint8_t>(qBlue(rgb)), static_cast<uint8_t>(qGreen(rgb)),
          static_cast<uint8_t>(qRed(rgb)), 0};
}

const char* const kPageCaptions[kPropertyPageCount] = {
    QT_TRANSLATE_NOOP("qurve::PropertySheet", "Chart"),
    QT_TRANSLATE_NOOP("qurve::PropertySheet", "Formula"),
    QT_TRANSLATE_NOOP("qurve::PropertySheet", "Defaults"),
    QT_TRANSLATE_NOOP("qurve::PropertySheet", "Buffers"),
    QT_TRANSLATE_NOOP("qurve::PropertySheet", "Animation"),
    QT_TRANSLATE_NOOP("qurve::PropertySheet", "About"),
};

// The part of the manual about each page, for F1.
const char* const kPageTopics[kPropertyPageCount] = {
    "properties-chart",   "properties-formula",   "properties-defaults",
    "properties-buffers", "properties-animation", "properties-about",
};

}  // namespace

SheetCopies CurrentSheetCopies(const Chart& chart, const Preferences& preferences) {
  const ConfigBlock& configBlock = preferences.configBlock;
  SheetCopies c;
  c.chart = &chart;
  CopySettings(chart.defaults, &c.sheetSettings);
  c.sheetBufferSizes = chart.bufferSizes;
  c.sheetAnimation = preferences.animationSettings;
  for (int i = 0; i < 3; ++i) c.sheetColours[i] = RgbOf(configBlock.palette[i]);
  c.sheetFont = configBlock.editorFont;
  c.sheetFriendly = configBlock.flags[0];
  return c;
}

// Colours, font and Friendly syntax take effect at once (and are kept in the
// stored configuration); the default settings at the next rebuild or sample,
// the buffer sizes at the next rebuild, the speeds at the next tick or start
// of the animation. The chart on screen keeps its working settings.
void ApplySheetCopies(const SheetCopies& copies, const CommandContext& context) {
  Preferences& preferences = *context.shell->preferences;
  ConfigBlock& configBlock = preferences.configBlock;
  configBlock.flags[0] = copies.sheetFriendly;
  configBlock.editorFont = copies.sheetFont;
  ApplyEditorFont(context);
  for (int i = 0; i < 3; ++i) configBlock.palette[i] = EntryOf(copies.sheetColours[i]);
  Chart& chart = context.shell->chart;
  ApplyPreferences(preferences, &chart);
  CopySettings(copies.sheetSettings, &chart.defaults);
  chart.bufferSizes = copies.sheetBufferSizes;
  preferences.animationSettings = copies.sheetAnimation;
  if (context.shell->formulaPageShown) {
    context.editor->viewport()->update();
    return;
  }
  context.chartView->ResetTimeRange();
  context.chartView->Reevaluate();  // evaluates, draws and repaints; errors are not reported
}

PropertySheet::PropertySheet(SheetCopies* copies, SheetMemory* memory, const ShellDialogs* dialogs,
                             QWidget* owner)
    : QDialog(owner), copies_(copies), memory_(memory) {
  setWindowTitle(tr(QURVE_PRODUCT_NAME " Properties"));
  pages_ = new QTabWidget;
  pages_->setUsesScrollButtons(false);  // the sheet is wide enough for all six tabs
  about_ = new AboutPage(copies);
  QWidget* pages[kPropertyPageCount] = {
      new ChartPage(copies, memory, dialogs),
      new FormulaPage(copies, dialogs),
      new DefaultsPage(copies),
      new BuffersPage(copies),
      new AnimationPage(copies),
      about_,
  };
  for (int i = 0; i < kPropertyPageCount; ++i) {
    pages_->addTab(pages[i], tr(kPageCaptions[i]));
  }
  int start = std::clamp(memory_->startPage, 0, kPropertyPageCount - 1);
  pages_->setCurrentIndex(start);
  SetHelpTopic(this, QString::fromLatin1(kPageTopics[start]));
  if (start == kAboutProperties) about_->Refresh();
  connect(pages_, &QTabWidget::currentChanged, this, &PropertySheet::OnPageActivated);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(buttons_);
}

// The page made active is where the next run of the sheet opens, however
// this one ends.
void PropertySheet::OnPageActivated(int index) {
  memory_->startPage = index;
  SetHelpTopic(this, QString::fromLatin1(kPageTopics[index]));
  if (index == kAboutProperties) about_->Refresh();
}

void RunProperties(const CommandContext& context) {
  ShellServices& services = *context.services;
  SheetCopies copies = CurrentSheetCopies(context.shell->chart, *context.shell->preferences);
  PropertySheet sheet(&copies, &services.sheetMemory, &services.dialogs, context.window);
  const int result = services.runPropertySheet ? services.runPropertySheet(&sheet) : sheet.exec();
  if (result != QDialog::Accepted) return;
  ApplySheetCopies(copies, context);
}

}  // namespace qurve
