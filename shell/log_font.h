// The stored editor font description (LogFont) to and from a QFont.
#pragma once

#include <QFont>

#include "config/settings.h"

namespace qurve {

// A negative height is the character height in pixels, a positive one the
// cell height, taken as pixels too; 0 keeps the default size. Weights carry
// over unchanged (400 normal, 700 bold), 0 means normal. The face name is
// read up to its terminating zero or its 32 bytes, whichever comes first;
// the family bits pick the fallback when the face is not installed.
QFont FontFromLogFont(const LogFont& logFont);

// The description of a font as the configuration stores it.
LogFont LogFontFromFont(const QFont& font);

}  // namespace qurve
