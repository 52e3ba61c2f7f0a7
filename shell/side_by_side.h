// The formula as it is typed: the Formula page's editor with the Problems
// list under it, the text checked after every edit (errors and warnings
// underlined where they are), and View > "Chart beside formula", where the
// editor and the chart share the window and the chart follows the text.
#pragma once

#include <QObject>
#include <QSplitter>
#include <QTimer>
#include <memory>
#include <vector>

#include "shell/formula_check.h"
#include "shell/live_evaluation.h"

class QLabel;

namespace qurve {

struct CommandContext;
class FormulaCompleter;
class ProblemsPanel;

class SideBySide : public QObject {
  Q_OBJECT
 public:
  // Works on the context's editor and chart view (made before it, and
  // outliving it); the settings key decides the first arrangement, which
  // the window applies with SetActive once its pages are in place.
  SideBySide(const CommandContext* context, QObject* parent);
  ~SideBySide() override;

  // The editor with the Problems list under it: the Formula page, or the
  // left of the two panes.
  QWidget* formulaPane() const { return formulaPane_; }
  // The two panes side by side (hidden while the pages are shown).
  QSplitter* splitter() const { return splitter_; }
  ProblemsPanel* problems() const { return problems_; }
  LiveEvaluation* live() const { return live_.get(); }
  FormulaCompleter* completer() const { return completer_; }

  bool Active() const;
  // Puts the panes side by side (true) or back on their pages, and keeps
  // the choice for the next start.
  void SetActive(bool beside);
  // The stored choice.
  static bool StoredChoice();

  // Checks the text (every edit does) and, beside the formula, draws it
  // when it compiles; nothing happens for the text checked last.
  void CheckNow();
  // The same text checked and, beside the formula, drawn again (a rebuild
  // while the chart is beside the formula).
  void CheckAgain();
  // The chart shown is of an older text than the editor's.
  bool Stale() const { return stale_; }

 private:
  void BuildMarks();
  void ShowMarks();
  void ShowProblemAtCursor();
  void OnLiveFinished(const LiveResult& result);

  const CommandContext* context_;
  QSplitter* formulaPane_;
  QSplitter* splitter_;
  ProblemsPanel* problems_;
  FormulaCompleter* completer_;
  std::unique_ptr<LiveEvaluation> live_;
  QString checkedText_;   // the text the problems belong to
  QString shownProblem_;  // the status bar's message for the cursor's problem
  std::vector<FormulaProblem> textProblems_;
  int warningsNotListed_ = 0;  // beyond the ones placed
  FormulaProblem executionProblem_;  // the last drawing's, while its text stands
  QLabel* evaluatingMark_ = nullptr;
  QLabel* staleMark_ = nullptr;
  bool evaluating_ = false;
  bool stale_ = false;
};

// View > Chart beside formula.
void ToggleChartBesideFormula(const CommandContext& context);

}  // namespace qurve
