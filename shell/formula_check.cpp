#include "shell/formula_check.h"

#include <QCoreApplication>

#include "evaluation/pipeline.h"
#include "runtime/status.h"

namespace qurve {

namespace {

bool InWord(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == '.'; }

// The compiler reports the position just after the token that failed; the
// mark covers that token (a name or number as a whole, else its last
// character).
FormulaProblem CompilationProblem(const QString& text, int end, int code) {
  FormulaProblem problem;
  problem.kind = ProblemKind::kError;
  end = std::min<int>(end, text.size());
  int start = end > 0 ? end - 1 : 0;
  if (end > 0 && InWord(text[end - 1])) {
    while (start > 0 && InWord(text[start - 1])) --start;
  }
  problem.position = start;
  problem.length = std::max(1, end - start);
  LineAndColumn(text, start, &problem.line, &problem.column);
  problem.message = QCoreApplication::translate("Errors", ErrorMessage(code));
  return problem;
}

}  // namespace

FormulaChecker::FormulaChecker() : scratch_(std::make_unique<Chart>()) {}
FormulaChecker::~FormulaChecker() = default;

std::vector<FormulaProblem> FormulaChecker::Check(const QString& text, TextEncoding encoding,
                                                  const BufferSizes& sizes) {
  std::vector<FormulaProblem> problems;
  scratch_->bufferSizes = sizes;
  std::string listing;
  RebuildResult r = CompileChartListing(scratch_.get(), CompilerText(text, encoding), &listing);
  if (IsCompilationError(r.error))
    problems.push_back(
        CompilationProblem(text, EditorPosition(text, encoding, r.errorPos), r.error));
  return problems;
}

void LineAndColumn(const QString& text, int position, int* line, int* column) {
  position = std::clamp<int>(position, 0, text.size());
  int lineStart = text.lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
  if (position == 0) lineStart = 0;
  *line = static_cast<int>(text.left(position).count(QLatin1Char('\n'))) + 1;
  *column = position - lineStart + 1;
}

QString ProblemText(const FormulaProblem& problem) {
  return QCoreApplication::translate("qurve::MainWindow", "Line %1, column %2: %3")
      .arg(problem.line)
      .arg(problem.column)
      .arg(problem.message);
}

}  // namespace qurve
