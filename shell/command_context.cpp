/*
 * Helpers that act on a CommandContext: they look up a command's action, switch between the Chart
 * and Formula pages, set the title and editor font, and bundle a FormulaDocument. Each reads only
 * through the context's pointers, so the context must be filled before any of them runs.
 */
#include "shell/command_context.h"

#include <QAction>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QTabWidget>

#include "qurve_version.h"
#include "shell/chart_view.h"
#include "shell/command_ids.h"
#include "shell/formula_editor.h"
#include "shell/log_font.h"
#include "shell/services.h"
#include "shell/shell_state.h"

namespace qurve {

namespace {

const QString kProductName = QStringLiteral(QURVE_PRODUCT_NAME);

}  // namespace

QAction* CommandAction(const CommandContext& context, uint32_t command) {
  // QHash::value gives a null pointer for an identifier with no action; ShowPage calls through the
  // result without checking, so the action must exist.
  return context.actions->value(command);
}

void ShowPage(const CommandContext& context, bool formula) {
  // Beside the formula the chart is always shown: there is no page to switch.
  if (context.shell->chartBesideFormula) formula = false;
  context.shell->formulaPageShown = formula;
  if (!formula) context.chartView->StopAnimation();
  {
    // The blocker stops the tab widget's change signals during the switch, so no handler connected
    // to them runs here; it ends before the repaint below.
    QSignalBlocker quiet(context.pages);
    context.pages->setCurrentIndex(formula ? kFormulaPage : kChartPage);
  }
  CommandAction(context, kCommandAnimate)->setEnabled(!formula);
  if (formula) {
    context.editor->viewport()->update();
  } else {
    context.chartView->canvas()->update();
  }
}

// "[*]" is where the window shows that the text has unsaved changes.
void SetTitle(const CommandContext& context, bool withFile) {
  QString title = withFile ? kProductName + QStringLiteral(" - ") + context.shell->files.fileTitle
                           : kProductName;
  context.window->setWindowTitle(title + QStringLiteral("[*]"));
}

FormulaDocument Document(const CommandContext& context) {
  // The lambda keeps a reference to context, so the returned document must not outlive the
  // CommandContext it came from.
  return {context.window, &context.services->dialogs, context.editor, &context.shell->files,
          [&context](bool withFile) { SetTitle(context, withFile); }};
}

void ApplyEditorFont(const CommandContext& context) {
  context.editor->setFont(FontFromLogFont(context.shell->preferences->configBlock.editorFont));
}

}  // namespace qurve
