// Formula text between its three forms: the bytes of a formula file, the
// editor's Unicode text, and the 8-bit CR LF text the compiler reads.
//
// Files are bytes. A file that is valid UTF-8 is shown as UTF-8; any other
// file is shown byte for byte as Latin-1, so that saving it gives back the
// same bytes. The editor keeps lines separated by a single '\n'; files and
// the compiler get CR LF.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace qurve {

enum class TextEncoding { kUtf8, kLatin1 };

struct DecodedText {
  QString text;  // lines separated by '\n'
  TextEncoding encoding;
};

// The file's bytes up to its first zero byte, decoded; CR LF, lone CR and LF
// all end a line.
DecodedText DecodeFormulaFile(const QByteArray& bytes);

// The encoding text is actually written in: `preferred`, unless that is
// Latin-1 and the text holds a character Latin-1 cannot carry, which would be
// lost; then UTF-8.
TextEncoding EffectiveEncoding(const QString& text, TextEncoding preferred);

// The editor text as bytes in the given encoding with CR LF line ends: the
// contents of a formula file and the compiler's input alike.
QByteArray EncodeFormulaText(const QString& text, TextEncoding encoding);
std::string CompilerText(const QString& text, TextEncoding encoding);

// The editor position (index into text) of a byte offset into the text as
// EncodeFormulaText gives it. An offset inside a character or inside a CR LF
// pair gives the position of that character; offsets past the end give the
// end.
int EditorPosition(const QString& text, TextEncoding encoding, uint32_t byteOffset);

// Many places of one text at once: the text is read once, then each byte
// offset or position is placed by a binary search (a pasted page can carry
// thousands of marks, and walking the text for each would hold the window).
class EditorPlaces {
 public:
  EditorPlaces(const QString& text, TextEncoding encoding);
  // As EditorPosition.
  int Position(uint32_t byteOffset) const;
  // The line and column (from 1) of an editor position.
  void LineAndColumn(int position, int* line, int* column) const;

 private:
  std::vector<uint64_t> ends_;  // the byte offset just after each character
  std::vector<int> lineStarts_;
};

// The file's name for the title: without directory, cut before the dot of
// its last extension ("a.b.fun" gives "a.b"); a name without an extension,
// or whose only dot leads it, stays whole.
QString FileTitle(const QString& path);

}  // namespace qurve
