// The view styles: how the chart shows its surface, and the options that
// go with them. One row per style holds everything the program says about
// it; the command line, the settings, the menu and the style box read it.
#pragma once

#include <cstdint>
#include <iterator>

#include "render/colour_map.h"

namespace qurve {

// X(enumerator, name, text, tip): the name on the command line and in the
// settings, the menu text with its & mnemonic (the style box shows it
// without), and what the style shows. In the order of the enum:
//   kWireNet      the wire net, every segment, as DrawChart draws it
//   kHiddenLines  the wire net without the segments the surface hides
//   kShaded       every cell filled, coloured by height and lit from the
//                 viewer's side
#define QURVE_VIEW_STYLES(X)                                                        \
  X(kWireNet, "wire", "&Wire net", "Every line of the surface")                     \
  X(kHiddenLines, "hidden", "&Hidden lines", "The lines the surface does not hide") \
  X(kShaded, "shaded", "&Shaded", "Filled cells coloured by height")

#define QURVE_VIEW_STYLE_ENUMERATOR(id, name, text, tip) id,
enum class ViewStyle : uint8_t { QURVE_VIEW_STYLES(QURVE_VIEW_STYLE_ENUMERATOR) };
#undef QURVE_VIEW_STYLE_ENUMERATOR

struct ViewStyleRow {
  ViewStyle style;
  const char* name;
  const char* text;  // untranslated
  const char* tip;   // untranslated
};

#define QURVE_VIEW_STYLE_ROW(id, name, text, tip) {ViewStyle::id, name, text, tip},
// Every style's row, in the order of the enum.
inline constexpr ViewStyleRow kViewStyleRows[] = {QURVE_VIEW_STYLES(QURVE_VIEW_STYLE_ROW)};
#undef QURVE_VIEW_STYLE_ROW
constexpr int kViewStyleCount = int(std::size(kViewStyleRows));

constexpr const ViewStyleRow& ViewStyleRowOf(ViewStyle style) {
  return kViewStyleRows[static_cast<int>(style)];
}

// "wire", "hidden" and "shaded" (command line and settings).
const char* ViewStyleName(ViewStyle style);
bool ViewStyleFromName(const char* name, ViewStyle* style);

struct StyleOptions {
  ViewStyle style = ViewStyle::kWireNet;
  ColourMap colourMap = ColourMap::kPerceptual;
  bool wireOnTop = false;   // shaded: the visible wire net over the cells
  bool colourBar = true;    // shaded: the colour bar at the right
  double pixelRatio = 1.0;  // device pixels per logical pixel (sizes of the bar)
  // Hidden lines and shaded: always through the depth buffer, also where a
  // height field could be drawn far to near without it (the vector outputs
  // measure visibility in the depth buffer).
  bool depthBuffer = false;
};

}  // namespace qurve
