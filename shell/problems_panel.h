// The Problems list under the editor: the text's compilation error, its
// warnings and the last drawing's execution error, one row each; choosing a
// row puts the editor's cursor at its place.
#pragma once

#include <QListWidget>
#include <vector>

#include "shell/formula_check.h"

namespace qurve {

class FormulaEditor;

class ProblemsPanel : public QListWidget {
  Q_OBJECT
 public:
  explicit ProblemsPanel(FormulaEditor* editor, QWidget* parent = nullptr);

  // The rows: the problems of the text, then the execution error (none when
  // its message is empty; a position below 0 has no place in the text),
  // then a count of the warnings not listed, if any.
  void ShowProblems(const std::vector<FormulaProblem>& problems, const FormulaProblem& execution,
                    int warningsNotListed = 0);
  // The problem of a row.
  const FormulaProblem& ProblemOfRow(int row) const { return rows_.at(row); }
  // Puts the editor's cursor at the row's problem and gives it the keyboard.
  void GoTo(int row);

 private:
  FormulaEditor* editor_;
  std::vector<FormulaProblem> rows_;
};

}  // namespace qurve
