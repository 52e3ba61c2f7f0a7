// Colours of the formula language in the editor: keywords, functions,
// settings, the built-in names, numbers, operators and comments.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace qurve {

enum class FormulaTokenKind {
  kPlain,
  kKeyword,
  kFunction,
  kSetting,
  kBuiltin,
  kNumber,
  kOperator,
  kComment
};

class FormulaHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit FormulaHighlighter(QTextDocument* document);

  // What the character at `index` of a line is coloured as.
  static FormulaTokenKind KindAt(const QString& line, int index);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QTextCharFormat formats_[8];
};

}  // namespace qurve
