// The formula editor: a plain text editor with line numbers, the current
// line highlighted, the language coloured, and the place of the last
// compilation error underlined until the next edit.
#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <vector>

#include "shell/formula_check.h"

namespace qurve {

class FormulaHighlighter;

class FormulaEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit FormulaEditor(QWidget* parent = nullptr);

  // Underlines the character at `position` (the end of the text marks the
  // last character) in red; the mark goes with the next change of the text.
  void MarkError(int position);
  bool HasErrorMark() const { return errorPosition_ >= 0; }
  // Width of the line-number margin for the current line count.
  int LineNumberWidth() const;

  // The problems of the text as it stands, each underlined with a wave (an
  // error in red, a warning in amber) until the next call; a pointer that
  // rests on one shows its message.
  void SetProblems(std::vector<FormulaProblem> problems);
  const std::vector<FormulaProblem>& problems() const { return problems_; }
  // The problem that covers `position` (an error first); null for none.
  const FormulaProblem* ProblemAt(int position) const;
  // What a pointer resting on a word that is no problem shows (a name's
  // meaning); empty for nothing.
  void SetWordHelp(std::function<QString(const QString& word)> help) {
    wordHelp_ = std::move(help);
  }
  // The word (name or number) at `position`, or empty.
  QString WordAt(int position) const;
  // Keys pass `before` ahead of the editor's own handling (true: taken
  // there) and `after` once the editor has handled them.
  void SetKeyHooks(std::function<bool(QKeyEvent*)> before, std::function<void(QKeyEvent*)> after) {
    keyBefore_ = std::move(before);
    keyAfter_ = std::move(after);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class LineNumberArea;
  void PaintLineNumbers(QPaintEvent* event);
  void UpdateMargin();
  void UpdateLineNumbers(const QRect& rect, int dy);
  void UpdateSelections();
  void OnContentsChange(int position, int removed, int added);

  QWidget* lineNumbers_;
  FormulaHighlighter* highlighter_;
  int errorPosition_ = -1;
  std::vector<FormulaProblem> problems_;
  QList<QTextEdit::ExtraSelection> retiredSelections_;  // see UpdateSelections
  bool retiring_ = false;
  std::function<QString(const QString& word)> wordHelp_;
  std::function<bool(QKeyEvent*)> keyBefore_;
  std::function<void(QKeyEvent*)> keyAfter_;
};

}  // namespace qurve
