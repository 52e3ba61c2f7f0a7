#include "render/view_style.h"

#include <cstring>
#include <iterator>

namespace qurve {

namespace {

#define QURVE_VIEW_STYLE_ROW(id, name, text, tip) {ViewStyle::id, name, text, tip},
constexpr ViewStyleRow kRows[] = {QURVE_VIEW_STYLES(QURVE_VIEW_STYLE_ROW)};
#undef QURVE_VIEW_STYLE_ROW
static_assert(std::size(kRows) == kViewStyleCount);
static_assert([] {
  for (int i = 0; i < kViewStyleCount; ++i)
    if (static_cast<int>(kRows[i].style) != i) return false;
  return true;
}());

}  // namespace

std::span<const ViewStyleRow> ViewStyleRows() { return kRows; }

const char* ViewStyleName(ViewStyle style) { return kRows[static_cast<int>(style)].name; }

bool ViewStyleFromName(const char* name, ViewStyle* style) {
  for (const ViewStyleRow& row : kRows) {
    if (std::strcmp(name, row.name) == 0) {
      *style = row.style;
      return true;
    }
  }
  return false;
}

}  // namespace qurve
