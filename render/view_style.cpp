/*
 * Converts view styles to their command-line and settings names and back, through the row table.
 */
#include "render/view_style.h"

#include <cstring>

namespace qurve {

// Compile-time check that row i holds style i, which the indexing in ViewStyleRowOf relies on.
static_assert([] {
  for (int i = 0; i < kViewStyleCount; ++i)
    if (static_cast<int>(kViewStyleRows[i].style) != i) return false;
  return true;
}());

const char* ViewStyleName(ViewStyle style) { return ViewStyleRowOf(style).name; }

bool ViewStyleFromName(const char* name, ViewStyle* style) {
  for (const ViewStyleRow& row : kViewStyleRows) {
    if (std::strcmp(name, row.name) == 0) {
      *style = row.style;
      return true;
    }
  }
  return false;
}

}  // namespace qurve
