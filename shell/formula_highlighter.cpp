#include "shell/formula_highlighter.h"

#include <QFont>
#include <vector>

namespace qurve {

namespace {

struct NamedKind {
  const char* name;
  FormulaTokenKind kind;
};

// The names the language knows before any program declares one.
const NamedKind kKnownNames[] = {
    {"if", FormulaTokenKind::kKeyword},     {"else", FormulaTokenKind::kKeyword},
    {"while", FormulaTokenKind::kKeyword},  {"do", FormulaTokenKind::kKeyword},
    {"for", FormulaTokenKind::kKeyword},    {"break", FormulaTokenKind::kKeyword},
    {"return", FormulaTokenKind::kKeyword}, {"main", FormulaTokenKind::kKeyword},
    {"abs", FormulaTokenKind::kFunction},   {"sin", FormulaTokenKind::kFunction},
    {"cos", FormulaTokenKind::kFunction},   {"atan", FormulaTokenKind::kFunction},
    {"log", FormulaTokenKind::kFunction},   {"ln", FormulaTokenKind::kFunction},
    {"lg", FormulaTokenKind::kFunction},    {"sqrt", FormulaTokenKind::kFunction},
    {"frac", FormulaTokenKind::kFunction},  {"exp", FormulaTokenKind::kFunction},
    {"xmid", FormulaTokenKind::kSetting},   {"ymid", FormulaTokenKind::kSetting},
    {"zmid", FormulaTokenKind::kSetting},   {"scale", FormulaTokenKind::kSetting},
    {"pmin", FormulaTokenKind::kSetting},   {"pmax", FormulaTokenKind::kSetting},
    {"pgran", FormulaTokenKind::kSetting},  {"qmin", FormulaTokenKind::kSetting},
    {"qmax", FormulaTokenKind::kSetting},   {"qgran", FormulaTokenKind::kSetting},
    {"tmax", FormulaTokenKind::kSetting},   {"x", FormulaTokenKind::kBuiltin},
    {"y", FormulaTokenKind::kBuiltin},      {"z", FormulaTokenKind::kBuiltin},
    {"p", FormulaTokenKind::kBuiltin},      {"q", FormulaTokenKind::kBuiltin},
    {"t", FormulaTokenKind::kBuiltin},      {"pi", FormulaTokenKind::kBuiltin},
    {"e", FormulaTokenKind::kBuiltin},      {"l2t", FormulaTokenKind::kBuiltin},
    {"l2e", FormulaTokenKind::kBuiltin},    {"ln2", FormulaTokenKind::kBuiltin},
    {"lg2", FormulaTokenKind::kBuiltin},
};

bool IsNameStart(QChar c) { return c.unicode() < 128 && (c.isLetter() || c == u'_'); }
bool IsNamePart(QChar c) {
  return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_' || c == u'.');
}
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsOperator(QChar c) { return QStringView(u"!%&*+-/<=>^|").contains(c); }

FormulaTokenKind NameKind(QStringView name) {
  for (const NamedKind& known : kKnownNames) {
    if (name == QLatin1String(known.name)) return known.kind;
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
  formats_[int(FormulaTokenKind::kKeyword)] = Format("#1f3fa6", true);
  formats_[int(FormulaTokenKind::kFunction)] = Format("#00707a");
  formats_[int(FormulaTokenKind::kSetting)] = Format("#8a2c8a");
  formats_[int(FormulaTokenKind::kBuiltin)] = Format("#3b5b00");
  formats_[int(FormulaTokenKind::kNumber)] = Format("#b25000");
  formats_[int(FormulaTokenKind::kOperator)] = Format("#a01818");
  formats_[int(FormulaTokenKind::kComment)] = Format("#6b7280", false, true);
}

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
