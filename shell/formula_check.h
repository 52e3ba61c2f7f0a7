// The text checked as it is typed: the compilation error and the warnings
// of the formula in the editor, each with its place in the editor's text.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "config/settings.h"
#include "shell/formula_text.h"

namespace qurve {

enum class ProblemKind { kError, kWarning };

// One problem of the text, placed in the editor's text (positions into the
// QString the editor holds, lines and columns from 1).
struct FormulaProblem {
  ProblemKind kind = ProblemKind::kError;
  int position = 0;  // first character marked
  int length = 1;    // characters marked, at least 1
  int line = 1;
  int column = 1;
  QString message;
  // An execution error of the last drawing, whose message names its place.
  bool fromRun = false;
};

// The problems of `text` (the editor's text) in the order of the text: the
// compilation error, if any, and the warnings, each placed in the editor's
// text. The program's buffer sizes apply, as they would to a drawing; the
// chart is not touched.
// Beyond this many, further warnings are counted, not placed: each mark
// is a cursor the editor moves at every edit, and a pasted page of
// thousands would hold the window at every key.
constexpr int kMaxPlacedProblems = 100;

struct FormulaCheck {
  std::vector<FormulaProblem> problems;  // the error always, warnings up to the limit
  int warningsNotPlaced = 0;
  QStringList variables;  // the program's own, in the order they first appear
};
FormulaCheck CheckFormula(const QString& text, TextEncoding encoding, const BufferSizes& sizes);

// Places `problem` on the span of `length` bytes at `byteOffset` of the
// compiler's text: its position, length (at least 1), line and column in the
// editor's text.
void PlaceProblem(const EditorPlaces& places, uint32_t byteOffset, uint32_t length,
                  FormulaProblem* problem);

// How a problem reads in the status bar, the list and the hover text:
// "Line 3, column 9: Operator expected".
QString ProblemText(const FormulaProblem& problem);

}  // namespace qurve
