// The formula editor: a plain text editor with line numbers, the current
// line highlighted, the language coloured, and the place of the last
// compilation error underlined until the next edit.
#pragma once

#include <QPlainTextEdit>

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

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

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
};

}  // namespace qurve
