// The Properties command: a modal sheet of six pages over copies of the
// settings records. The copies are written back only when the sheet is
// closed with OK; Cancel or the close box leave every setting as it was.
#pragma once

#include <QDialog>

#include "shell/properties_pages.h"

class QDialogButtonBox;
class QTabWidget;

namespace qurve {

struct CommandContext;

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
