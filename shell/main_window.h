// The main window: menu bar, toolbar, the "Chart" and "Formula" pages, the
// status bar, the window title, and the window's rectangle kept across runs.
// It builds the parts and hands them to the commands as one CommandContext;
// what the commands do lives with them.
#pragma once

#include <QMainWindow>

#include "shell/chart_view.h"
#include "shell/command_context.h"
#include "shell/commands.h"
#include "shell/formula_editor.h"
#include "shell/help_window.h"
#include "shell/shell_state.h"

class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;

namespace qurve {

struct ShellServices;
class SideBySide;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Reads and changes *preferences (editor font, window rectangle, colours,
  // speeds), which must be loaded and outlive the window, as must *services.
  MainWindow(Preferences* preferences, ShellServices* services, QWidget* parent = nullptr);
  ~MainWindow() override;

  // What the commands work on.
  const CommandContext& context() const { return context_; }

  void ShowPage(bool formula) { qurve::ShowPage(context_, formula); }
  void SetTitle(bool withFile) { qurve::SetTitle(context_, withFile); }
  // Runs a command by its identifier; false for an unknown one, and for any
  // command but those marked kRunsWhileBusy while an evaluation runs.
  bool RunCommand(uint32_t command) { return qurve::RunCommand(context_, command); }

  FormulaEditor* editor() const { return editor_; }
  ChartView* chartView() const { return chartView_; }
  QTabWidget* pages() const { return pages_; }
  QToolBar* toolbar() const { return toolbar_; }
  // The status bar's field of that object name (errorStatus, timeStatus,
  // gridStatus, evaluationStatus, cursorStatus).
  QLabel* statusField(const char* name) const;
  QAction* commandAction(uint32_t command) const { return actions_.value(command); }
  // The menu bar's menu; null for a menu without commands.
  QMenu* menu(MenuId id) const;
  ShellState* shellState() { return &shell_; }
  // The text checked as it is typed, and the chart beside the formula.
  SideBySide* sideBySide() const { return sideBySide_; }
  FormulaFiles* files() { return &shell_.files; }
  // The help window, once the Help command made it.
  HelpWindow* helpWindow() const;

  // Keeps the session at exit and unsaved text in the recovery file while
  // the program runs (the program does this; a window in a test does not).
  void EnableSessionAndRecovery();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void FillExamplesMenu();
  void FillRecentMenu();
  void CreateToolBar();
  void CreatePages();
  void CreateStatusBar();
  void ShowCursorPosition();
  void ShowTimeStep();
  void UpdateEditActions();
  void PlaceWindow();
  void StoreWindowRect();
  void OnPageChanged(int index);

  ShellState shell_;
  CommandContext context_;
  QToolBar* toolbar_ = nullptr;
  QTabWidget* pages_ = nullptr;
  FormulaEditor* editor_ = nullptr;
  ChartView* chartView_ = nullptr;
  CommandActions actions_;
  StatusFields status_;
  QMenu* menus_[kMenuCount] = {};
  QTimer* recoveryTimer_ = nullptr;  // while the session and recovery are kept
  SideBySide* sideBySide_ = nullptr;
};

}  // namespace qurve
