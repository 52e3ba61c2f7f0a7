/*
 * Shows formula problems as list rows and moves the editor's cursor to the chosen one. rows_
 * mirrors the listed problems in row order, so a row index picks its problem; an extra row
 * counting unlisted warnings has no entry in rows_.
 */
#include "shell/problems_panel.h"

#include <QStyle>
#include <QTextCursor>

#include "shell/formula_editor.h"

namespace qurve {

ProblemsPanel::ProblemsPanel(FormulaEditor* editor, QWidget* parent)
    : QListWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("problemsPanel"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAlternatingRowColors(false);
  // A long message (a warning with its rewrite, an execution error with
  // its place) wraps at the panel's width instead of running off its edge.
  setWordWrap(true);
  setTextElideMode(Qt::ElideNone);
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  setIconSize(QSize(icon, icon));
  // Both activation and a single click jump, so one click on a row is enough.
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { GoTo(row(item)); });
  connect(this, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { GoTo(row(item)); });
}

void ProblemsPanel::ShowProblems(const std::vector<FormulaProblem>& problems,
                                 const FormulaProblem& execution, int warningsNotListed) {
  // rows_ is replaced before the list is refilled, keeping row indices and problems in step.
  rows_ = problems;
  if (!execution.message.isEmpty()) rows_.push_back(execution);
  clear();
  for (const FormulaProblem& problem : rows_) {
    QStyle::StandardPixmap icon = problem.kind == ProblemKind::kError
                                      ? QStyle::SP_MessageBoxCritical
                                      : QStyle::SP_MessageBoxWarning;
    // A problem without a place in the text shows its bare message.
    QString text = problem.position >= 0 ? ProblemText(problem) : problem.message;
    auto* item = new QListWidgetItem(style()->standardIcon(icon), text, this);
    item->setToolTip(text);
  }
  if (warningsNotListed > 0)
    new QListWidgetItem(tr("Warnings not listed: %1").arg(warningsNotListed), this);
}

void ProblemsPanel::GoTo(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const FormulaProblem& problem = rows_[row];
  if (problem.position < 0) return;
  QTextCursor cursor = editor_->textCursor();
  // Clamped to the document's last position, so a position beyond the current text's end lands at
  // the end.
  cursor.setPosition(std::min(problem.position, editor_->document()->characterCount() - 1));
  editor_->setTextCursor(cursor);
  editor_->ensureCursorVisible();
  editor_->setFocus();
}

}  // namespace qurve
