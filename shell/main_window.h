// The main window: menu bar, toolbar, the "Chart" and "Formula" pages, the
// commands, the window title, and the window's rectangle kept across runs.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include "evaluation/pipeline.h"
#include "shell/chart_view.h"
#include "shell/commands.h"
#include "shell/formula_editor.h"
#include "shell/formula_files.h"
#include "shell/help_window.h"

class QAction;
class QLabel;
class QTimer;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;

namespace qurve {

// Tab indices of the page control.
enum Page { kChartPage = 0, kFormulaPage = 1 };

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Reads and changes *preferences (editor font, window rectangle, colours,
  // speeds), which must be loaded and outlive the window.
  explicit MainWindow(Preferences* preferences, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Makes the Formula page (true) or the Chart page (false) the visible one.
  // Showing the chart stops a running animation; Animate is enabled only on
  // the Chart page.
  void ShowPage(bool formula);
  // "Surface Plot", or "Surface Plot - NAME" for the current file.
  void SetTitle(bool withFile);
  // Runs a command by its identifier; false for an unknown one, and for any
  // command but those marked kRunsWhileBusy while an evaluation runs.
  bool RunCommand(uint32_t command);
  // Gives the editor the font of the configuration's editorFont.
  void ApplyEditorFont();

  FormulaEditor* editor() const { return editor_; }
  ChartView* chartView() const { return chartView_; }
  QTabWidget* pages() const { return pages_; }
  QToolBar* toolbar() const { return toolbar_; }
  // The status bar's field of that object name (errorStatus, timeStatus,
  // gridStatus, evaluationStatus, cursorStatus).
  QLabel* statusField(const char* name) const;
  QAction* commandAction(uint32_t command) const;
  // The menu bar's menu; null for a menu without commands.
  QMenu* menu(MenuId id) const;
  ShellState* shellState() { return &shell_; }
  FormulaFiles* files() { return &files_; }
  HelpWindow* helpWindow() const { return helpWindow_; }
  FormulaDocument document();

  // Keeps the session at exit and unsaved text in the recovery file while
  // the program runs (the program does this; a window in a test does not).
  void EnableSessionAndRecovery();
  // Puts back the text, file, page and view of the last session.
  void RestoreSession();
  // After a run that did not end normally, offers its unsaved text back.
  // True when it was restored.
  bool OfferRecovery();
  // Writes or removes the recovery file now, as the editor's state asks.
  void UpdateRecoveryFile();

  // Opens a formula file handed in from outside (command line, drop, recent
  // files) after the save question; false when it was not opened.
  bool OpenFile(const QString& path);
  // Puts an example formula (a resource path such as ":/examples/torus.fun")
  // into the editor as a new, untitled text after the save question; false
  // when it was not opened.
  bool OpenExample(const QString& resourcePath);

  // The commands of the table.
  void NewFormula();
  void LoadCommand();
  void SaveCommand();
  void SaveAsCommand();
  void EditCommand(uint32_t command);  // undo, redo, cut, copy, paste, select all
  void GoToLineCommand();
  void RebuildCommand();
  void AboutCommand();
  void AnimateCommand();
  void BridgeCommand();
  void Sine3DCommand();
  void ArcusTangentCommand();
  void PropertiesCommand();
  void HelpCommand();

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
  void CreateStatusBar();
  void ShowCursorPosition();
  void ShowTimeStep();
  void ShowEvaluationFigures(qint64 milliseconds);
  bool RunRow(const CommandRow& row);
  void UpdateEditActions();
  void CreatePages();
  void PlaceWindow();
  void StoreWindowRect();
  void OnPageChanged(int index);
  void RebuildFromEditor();
  void ReportFormulaError(const RebuildResult& result);
  void ShowSample(Sample sample);

  ShellState shell_;
  FormulaFiles files_;
  QToolBar* toolbar_ = nullptr;
  QTabWidget* pages_ = nullptr;
  FormulaEditor* editor_ = nullptr;
  ChartView* chartView_ = nullptr;
  QHash<uint32_t, QAction*> actions_;
  struct StatusFields {
    QLabel* error;
    QLabel* time;
    QLabel* grid;
    QLabel* evaluation;
    QLabel* cursor;
  } status_ = {};
  QMenu* menus_[kMenuCount] = {};
  QPointer<HelpWindow> helpWindow_;
  bool sessionEnabled_ = false;
  QTimer* recoveryTimer_ = nullptr;
};

}  // namespace qurve
