/*
 * Converts between the stored LogFont record and QFont. Family and pitch share one byte: the high
 * four bits map through kFamilyHints to a Qt style hint in both directions, and the low two bits
 * carry fixed pitch. Reading clamps size and weight into ranges Qt accepts, and writing zeroes the
 * record first so unset fields and the face name's tail are zero.
 */
#include "shell/log_font.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qurve {

namespace {

constexpr uint8_t kFixedPitch = 1;  // low bits of pitchAndFamily

struct FamilyHint {
  uint8_t family;  // high four bits of pitchAndFamily
  QFont::StyleHint hint;
};

const FamilyHint kFamilyHints[] = {
    {0x10, QFont::Serif},       // roman
    {0x20, QFont::SansSerif},   // swiss
    {0x30, QFont::TypeWriter},  // modern
    {0x40, QFont::Cursive},     // script
    {0x50, QFont::Decorative},  // decorative
};

QFont::StyleHint HintOf(uint8_t pitchAndFamily) {
  for (const FamilyHint& entry : kFamilyHints) {
    if (entry.family == (pitchAndFamily & 0xF0)) return entry.hint;
  }
  // Unlisted families, including 0, give AnyStyle; FamilyOf maps AnyStyle and unlisted hints back
  // to 0.
  return QFont::AnyStyle;
}

uint8_t FamilyOf(QFont::StyleHint hint) {
  for (const FamilyHint& entry : kFamilyHints) {
    if (entry.hint == hint) return entry.family;
  }
  return 0;
}

}  // namespace

QFont FontFromLogFont(const LogFont& logFont) {
  const char* face = logFont.faceName;
  size_t length = strnlen(face, sizeof logFont.faceName);
  QFont font(QString::fromLatin1(face, static_cast<qsizetype>(length)));
  font.setStyleHint(HintOf(logFont.pitchAndFamily));
  if ((logFont.pitchAndFamily & 3) == kFixedPitch) font.setFixedPitch(true);
  // In 64 bits: the magnitude of the most negative height does not fit 32.
  int64_t height = logFont.height;
  // Height -12 and height 12 both give 12 pixels, 0 leaves Qt's default size, and magnitudes above
  // 512 become 512.
  if (height != 0)
    font.setPixelSize(static_cast<int>(std::clamp<int64_t>(std::abs(height), 1, 512)));
  int weight = logFont.weight == 0 ? 400 : std::clamp(logFont.weight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(logFont.italic != 0);
  font.setUnderline(logFont.underline != 0);
  font.setStrikeOut(logFont.strikeOut != 0);
  return font;
}

LogFont LogFontFromFont(const QFont& font) {
  LogFont logFont;
  std::memset(&logFont, 0, sizeof logFont);
  int pixels = font.pixelSize();
  // A point-sized font converts at 96 dpi, rounded: 9 pt gives 9*96/72+0.5 = 12.5, so 12 pixels.
  if (pixels <= 0) pixels = static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5);
  logFont.height = -pixels;
  logFont.weight = font.weight();
  logFont.italic = font.italic() ? 1 : 0;
  logFont.underline = font.underline() ? 1 : 0;
  logFont.strikeOut = font.strikeOut() ? 1 : 0;
  logFont.charSet = 1;       // default character set
  logFont.outPrecision = 3;  // as the built-in default
  logFont.clipPrecision = 2;
  logFont.quality = 1;
  logFont.pitchAndFamily =
      static_cast<uint8_t>(FamilyOf(font.styleHint()) | (font.fixedPitch() ? kFixedPitch : 0));
  // One byte less than the field is copied at most, so the earlier memset leaves a terminating
  // zero.
  QByteArray face = font.family().toLatin1().left(sizeof logFont.faceName - 1);
  std::memcpy(logFont.faceName, face.constData(), static_cast<size_t>(face.size()));
  return logFont;
}

}  // namespace qurve
