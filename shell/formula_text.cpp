/*
 * Converts formula text between file bytes, the editor's string and the compiler's bytes. Decoding
 * tries strict UTF-8 and falls back to Latin-1; encoding writes CR LF and upgrades Latin-1 to
 * UTF-8 only when a character needs it. EditorPlaces adds up each character's byte length under
 * the same rules that EncodeFormulaText uses, so a compiler byte offset maps back to an editor
 * position by binary search.
 */
#include "shell/formula_text.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace qurve {

namespace {

// '\n' for every CR LF, lone CR and LF.
QString NormaliseLineEnds(QString text) {
  // CR LF must go first; replacing lone CRs first would turn each CR LF into two line ends.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Bytes a character takes in the file: CR LF for a line end, its UTF-8 form
// or one byte for Latin-1. A surrogate pair counts on its high half.
int EncodedLength(QChar c, QChar next, TextEncoding encoding) {
  // Two bytes because EncodeFormulaText writes every '\n' as CR LF.
  if (c == QLatin1Char('\n')) return 2;
  if (encoding == TextEncoding::kLatin1) return 1;
  char16_t u = c.unicode();
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (c.isHighSurrogate() && next.isLowSurrogate()) return 4;
  if (c.isLowSurrogate()) return 0;  // counted with its high half
  return 3;
}

}  // namespace

DecodedText DecodeFormulaFile(const QByteArray& bytes) {
  qsizetype zero = bytes.indexOf('\0');
  QByteArray content = zero < 0 ? bytes : bytes.left(zero);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(content);
  // Any invalid UTF-8 sequence switches to Latin-1, which maps each byte to one character, so
  // saving gives back the same bytes.
  if (!utf8.hasError()) return {NormaliseLineEnds(text), TextEncoding::kUtf8};
  return {NormaliseLineEnds(QString::fromLatin1(content)), TextEncoding::kLatin1};
}

TextEncoding EffectiveEncoding(const QString& text, TextEncoding preferred) {
  // Latin-1 text holding "é" stays Latin-1, while one holding "€" (above 0xFF) becomes UTF-8.
  if (preferred == TextEncoding::kUtf8) return preferred;
  for (QChar c : text) {
    if (c.unicode() > 0xFF) return TextEncoding::kUtf8;
  }
  return preferred;
}

QByteArray EncodeFormulaText(const QString& text, TextEncoding encoding) {
  QString crlf = text;
  crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return EffectiveEncoding(text, encoding) == TextEncoding::kLatin1 ? crlf.toLatin1()
                                                                    : crlf.toUtf8();
}

std::string CompilerText(const QString& text, TextEncoding encoding) {
  QByteArray bytes = EncodeFormulaText(text, encoding);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int EditorPosition(const QString& text, TextEncoding encoding, uint32_t byteOffset) {
  return EditorPlaces(text, encoding).Position(byteOffset);
}

EditorPlaces::EditorPlaces(const QString& text, TextEncoding encoding) : lineStarts_{0} {
  // Uses the same encoding choice as EncodeFormulaText, so that the offsets agree with the bytes
  // the compiler reads.
  TextEncoding used = EffectiveEncoding(text, encoding);
  ends_.reserve(static_cast<size_t>(text.size()));
  uint64_t offset = 0;
  for (int i = 0; i < text.size(); ++i) {
    QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
    offset += EncodedLength(text.at(i), next, used);
    ends_.push_back(offset);
    if (text.at(i) == QLatin1Char('\n')) lineStarts_.push_back(i + 1);
  }
}

// For the UTF-8 text "aé\nb", ends_ is 1,3,5,6: offset 2 (inside é) gives 1, offsets 3 and 4 (CR,
// LF) give 2, offset 5 gives 3 and offset 6 gives 4, the end.
int EditorPlaces::Position(uint32_t byteOffset) const {
  // the first character whose bytes reach past the offset
  return static_cast<int>(std::upper_bound(ends_.begin(), ends_.end(), uint64_t{byteOffset}) -
                          ends_.begin());
}

void EditorPlaces::LineAndColumn(int position, int* line, int* column) const {
  position = std::clamp<int>(position, 0, static_cast<int>(ends_.size()));
  auto start = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), position) - 1;
  *line = static_cast<int>(start - lineStarts_.begin()) + 1;
  *column = position - *start + 1;
}

QString FileTitle(const QString& path) {
  QString name = QFileInfo(path).fileName();
  qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Requiring dot > 0 keeps a name such as ".profile" whole.
  return dot > 0 ? name.left(dot) : name;
}

}  // namespace qurve
