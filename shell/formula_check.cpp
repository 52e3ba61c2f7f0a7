#include "shell/formula_check.h"

#include <QCoreApplication>

#include "compiler/diagnostics.h"
#include "shell/formula_text.h"

namespace qurve {

namespace {

// The compiler reports a compilation error's position just after the token
// that failed; with no place of its own, the mark covers that token (a name
// or number as a whole, else its last character).
bool InWord(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == '.'; }

void MarkTokenBefore(const QString& text, int end, FormulaProblem* problem) {
  end = std::min<int>(end, static_cast<int>(text.size()));
  int start = end > 0 ? end - 1 : 0;
  if (end > 0 && InWord(text[end - 1])) {
    while (start > 0 && InWord(text[start - 1])) --start;
  }
  problem->position = start;
  problem->length = std::max(1, end - start);
}

// A diagnostic placed in the editor's text: its bytes of the compiler's
// text become characters of the editor's.
FormulaProblem ProblemOf(const QString& text, const EditorPlaces& places, const Diagnostic& d,
                         uint32_t errorPos) {
  FormulaProblem problem;
  problem.kind = d.severity == Severity::kError ? ProblemKind::kError : ProblemKind::kWarning;
  if (d.kind == DiagnosticKind::kCompilationError && d.length == 0) {
    MarkTokenBefore(text, places.Position(errorPos), &problem);
    places.LineAndColumn(problem.position, &problem.line, &problem.column);
  } else {
    PlaceProblem(places, d.offset, d.length, &problem);
  }
  problem.message = d.kind == DiagnosticKind::kCompilationError
                        ? QCoreApplication::translate("Errors", d.message.c_str())
                        : QString::fromStdString(d.message);
  return problem;
}

}  // namespace

FormulaCheck CheckFormula(const QString& text, TextEncoding encoding, const BufferSizes& sizes) {
  ProgramCheck check = CheckProgram(CompilerText(text, encoding), sizes);
  FormulaCheck result;
  const EditorPlaces places(text, encoding);
  const int warningsPlaced = kMaxPlacedProblems - (check.error != kOk ? 1 : 0);
  int warnings = 0;
  for (const Diagnostic& d : check.diagnostics) {
    if (d.severity != Severity::kError && ++warnings > warningsPlaced) {
      ++result.warningsNotPlaced;
      continue;
    }
    result.problems.push_back(ProblemOf(text, places, d, check.errorPos));
  }
  for (const std::string& name : check.variables)
    result.variables.append(QString::fromStdString(name));
  return result;
}

void PlaceProblem(const EditorPlaces& places, uint32_t byteOffset, uint32_t length,
                  FormulaProblem* problem) {
  problem->position = places.Position(byteOffset);
  problem->length = std::max(1, places.Position(byteOffset + length) - problem->position);
  places.LineAndColumn(problem->position, &problem->line, &problem->column);
}

QString ProblemText(const FormulaProblem& problem) {
  if (problem.fromRun) return problem.message;
  return QCoreApplication::translate("qurve::MainWindow", "Line %1, column %2: %3")
      .arg(problem.line)
      .arg(problem.column)
      .arg(problem.message);
}

}  // namespace qurve
