// What a command works on: the shell's state, the editor, the chart view,
// the services and the few parts of the window that commands change (the
// pages, the actions, the status bar, the title). The main window fills one
// at construction; commands never see the window's class.
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>

#include "shell/formula_files.h"

class QAction;
class QLabel;
class QMainWindow;
class QTabWidget;

namespace qurve {

class ChartView;
class FormulaEditor;
struct ShellServices;
struct ShellState;

// Tab indices of the page control.
enum Page { kChartPage = 0, kFormulaPage = 1 };

using CommandActions = QHash<uint32_t, QAction*>;

// The status bar's permanent fields.
struct StatusFields {
  QLabel* error = nullptr;
  QLabel* time = nullptr;
  QLabel* grid = nullptr;
  QLabel* evaluation = nullptr;
  QLabel* cursor = nullptr;
  bool timeShown = false;  // the last result was a drawn chart: t belongs to it
};

struct CommandContext {
  QMainWindow* window = nullptr;  // owns every dialog; its title and status bar
  ShellState* shell = nullptr;
  FormulaEditor* editor = nullptr;
  ChartView* chartView = nullptr;
  ShellServices* services = nullptr;
  QTabWidget* pages = nullptr;
  const CommandActions* actions = nullptr;
  StatusFields* status = nullptr;
  // While the chart is beside the formula, a rebuild (F5, Leave out
  // undefined points, new settings) goes the way typing goes: evaluated off
  // the GUI thread, its problems listed beside the text, no message box.
  std::function<void()> rebuildBeside = nullptr;
};

// The action of a command; null for an unknown one.
QAction* CommandAction(const CommandContext& context, uint32_t command);
// Makes the Formula page (true) or the Chart page (false) the visible one.
// Showing the chart stops a running animation; Animate is enabled only on
// the Chart page.
void ShowPage(const CommandContext& context, bool formula);
// "Surface Plot", or "Surface Plot - NAME" for the current file.
void SetTitle(const CommandContext& context, bool withFile);
// What the file commands work on.
FormulaDocument Document(const CommandContext& context);
// Gives the editor the font of the configuration's editorFont.
void ApplyEditorFont(const CommandContext& context);

}  // namespace qurve
