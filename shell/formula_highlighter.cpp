/*
 * Colours formula text one line at a time, splitting each line the way the lexer would: a comment
 * from '#' to the line's end, names, numbers, and runs of operator characters. A name's colour
 * class comes from the compiler's known-name table, mapped through kKindColours; anything
 * unmatched stays plain. The constructor builds one format per colour class, highlightBlock
 * applies them to every non-plain span, and KindAt scans a line again to answer for a single
 * index. Only ASCII characters can start or continue a name or an operator.
 */
#include "shell/formula_highlighter.h"

#include <QFont>
#include <vector>

#include "compiler/known_names.h"
#include "compiler/lexer.h"

namespace qurve {

namespace {

// The colour class of each token kind of the compiler's known names.
struct KindColour {
  uint8_t tokenKind;
  FormulaTokenKind kind;
};
// Token kinds missing from this table, unknown names among them, fall back to kPlain; variables
// and read-only names share the built-in colour.
constexpr KindColour kKindColours[] = {
    {kTokenKeyword, FormulaTokenKind::kKeyword},  {kTokenFunction, FormulaTokenKind::kFunction},
    {kTokenSetting, FormulaTokenKind::kSetting},  {kTokenVariable, FormulaTokenKind::kBuiltin},
    {kTokenReadOnly, FormulaTokenKind::kBuiltin},
};

bool IsNameStart(QChar c) { return c.unicode() < 128 && (c.isLetter() || c == u'_'); }
bool IsNamePart(QChar c) {
  return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_' || c == u'.');
}
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
// A character of any operator's symbol.
bool IsOperator(QChar c) {
  if (c.unicode() >= 128) return false;
  // Characters are tested one at a time against every operator's symbol, so any mix of such
  // characters, e.g. "+-", becomes a single operator span.
  for (const KnownName& known : KnownNames()) {
    if (known.kind == kTokenOperator && known.name.find(char(c.unicode())) != known.name.npos)
      return true;
  }
  return false;
}

FormulaTokenKind NameKind(QStringView name) {
  // IsNamePart admits only ASCII, so the Latin-1 conversion loses nothing.
  uint8_t tokenKind = KnownNameKind(name.toLatin1().toStdString());
  for (const KindColour& row : kKindColours) {
    if (row.tokenKind == tokenKind) return row.kind;
  }
  return FormulaTokenKind::kPlain;
}

struct Span {
  int start;
  int length;
  FormulaTokenKind kind;
};

// The coloured pieces of one line, as the lexer would split it.
std::vector<Span> Scan(const QString& line) {
  std::vector<Span> spans;
  int i = 0;
  int n = line.size();
  while (i < n) {
    QChar c = line[i];
    int start = i;
    if (c == u'#') {
      spans.push_back({i, n - i, FormulaTokenKind::kComment});
      break;
    }
    if (IsNameStart(c)) {
      while (i < n && IsNamePart(line[i])) ++i;
      spans.push_back({start, i - start, NameKind(QStringView(line).mid(start, i - start))});
    } else if (IsDigit(c) || (c == u'.' && i + 1 < n && IsDigit(line[i + 1]))) {
      while (i < n && (IsDigit(line[i]) || line[i] == u'.')) ++i;
      spans.push_back({start, i - start, FormulaTokenKind::kNumber});
    } else if (IsOperator(c)) {
      while (i < n && IsOperator(line[i])) ++i;
      spans.push_back({start, i - start, FormulaTokenKind::kOperator});
    } else {
      // Spaces, non-ASCII characters and anything else are skipped one at a time and stay
      // uncoloured.
      ++i;
    }
  }
  return spans;
}

QTextCharFormat Format(const char* colour, bool bold = false, bool italic = false) {
  QTextCharFormat format;
  format.setForeground(QColor(QLatin1String(colour)));
  if (bold) format.setFontWeight(QFont::Bold);
  format.setFontItalic(italic);
  return format;
}

}  // namespace

FormulaHighlighter::FormulaHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  // formats_ is indexed by the enum's value; the kPlain slot stays a default format and
  // highlightBlock never applies it.
  formats_[int(FormulaTokenKind::kKeyword)] = Format("#1f3fa6", true);
  formats_[int(FormulaTokenKind::kFunction)] = Format("#00707a");
  formats_[int(FormulaTokenKind::kSetting)] = Format("#8a2c8a");
  formats_[int(FormulaTokenKind::kBuiltin)] = Format("#3b5b00");
  formats_[int(FormulaTokenKind::kNumber)] = Format("#b25000");
  formats_[int(FormulaTokenKind::kOperator)] = Format("#a01818");
  formats_[int(FormulaTokenKind::kComment)] = Format("#6b7280", false, true);
}

// Scans the whole line on each call; for "x = 2 # c", index 4 gives kNumber and index 6 gives
// kComment.
FormulaTokenKind FormulaHighlighter::KindAt(const QString& line, int index) {
  for (const Span& span : Scan(line)) {
    if (index >= span.start && index < span.start + span.length) return span.kind;
  }
  return FormulaTokenKind::kPlain;
}

void FormulaHighlighter::highlightBlock(const QString& text) {
  for (const Span& span : Scan(text)) {
    if (span.kind != FormulaTokenKind::kPlain)
      setFormat(span.start, span.length, formats_[int(span.kind)]);
  }
}

}  // namespace qurve
