// The Properties command: a modal sheet of six pages over copies of the
// settings records. The copies are written back only when the sheet is
// closed with OK; Cancel or the close box leave every setting as it was.
#pragma once

#include <QColor>
#include <QDialog>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "shell/dialogs.h"

class QDialogButtonBox;
class QTabWidget;

namespace qurve {

class AboutPage;
struct CommandContext;

// Page indices, in the order of the tabs.
enum PropertyPage {
  kChartProperties = 0,
  kFormulaProperties,
  kDefaultsProperties,
  kBuffersProperties,
  kAnimationProperties,
  kAboutProperties,
  kPropertyPageCount
};

// What the pages edit: filled afresh at every run of the sheet.
struct SheetCopies {
  const Chart* chart;                // the chart shown, for the About page's figures
  SettingsBlock sheetSettings;       // from the chart's default settings
  BufferSizes sheetBufferSizes;      // from the chart's buffer sizes
  AnimationSettings sheetAnimation;  // from the animation settings
  QRgb sheetColours[3];              // the palette, indexed by PaletteIndex
  LogFont sheetFont;                 // from the editor font
  uint8_t sheetFriendly;             // the Friendly syntax flag, 0 or 1
};

// What the sheet remembers from one run to the next until the program ends.
struct SheetMemory {
  SheetMemory();
  int startPage = kChartProperties;        // the page last made active; the first page at first
  QRgb customColours[kCustomColourCount];  // the colour chooser's; all black at start
};

// Copies of the current settings, as a run of the sheet starts with.
SheetCopies CurrentSheetCopies(const Chart& chart, const Preferences& preferences);
// Writes accepted copies back and brings the visible program up to date:
// Friendly syntax, editor font, palette, then the chart's settings; with the
// chart shown its time range starts again at 0 and the chart is evaluated,
// drawn and repainted, otherwise the editor is repainted.
void ApplySheetCopies(const SheetCopies& copies, const CommandContext& context);

// The sheet: six pages, OK and Cancel, opening on memory->startPage and
// recording there every page made active. The colour and font choosers are
// asked through `dialogs`.
class PropertySheet : public QDialog {
  Q_OBJECT
 public:
  PropertySheet(SheetCopies* copies, SheetMemory* memory, const ShellDialogs* dialogs,
                QWidget* owner);

  QTabWidget* pages() const { return pages_; }
  QDialogButtonBox* buttons() const { return buttons_; }
  const SheetCopies& copies() const { return *copies_; }

 private:
  void OnPageActivated(int index);

  SheetCopies* copies_;
  SheetMemory* memory_;
  QTabWidget* pages_;
  AboutPage* about_;
  QDialogButtonBox* buttons_;
};

// The Properties command: the sheet runs through the services'
// runPropertySheet, so that a test can work the pages without a modal loop.
void RunProperties(const CommandContext& context);

}  // namespace qurve
