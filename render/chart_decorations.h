// What a chart shows over its picture, in frame pixels: lines and short
// texts (the axis values, the colour bar's values, the box's values and
// names), and the formula's units and round tick values they are made from.
#pragma once

#include <cstdint>
#include <vector>

#include "config/settings.h"

namespace qurve {

struct PixelRect {
  int32_t left, top, width, height;
};
// What a chart's axis values and colour bar values consist of, in frame
// pixels: lines in the grid colour and short texts, each anchored at a point
// and centred on it vertically.
enum class TextAnchor : uint8_t {
  kCentre,
  kLeft,
  kRight
};  // the point is the text's centre, left or right end
struct ChartLine {
  int32_t x0, y0, x1, y1;
};
struct ChartLabel {
  int32_t x, y;
  TextAnchor anchor;
  char text[24];
};
struct ChartDecorations {
  std::vector<ChartLine> lines;
  std::vector<ChartLabel> labels;
};

// The formula's units of the picture: the middles and the scale as numbers.
struct AxisUnits {
  double xmid, ymid, zmid, scale;
};
AxisUnits AxisUnitsOf(const SettingsBlock& settings);

// Round tick values from low to high, about `count` of them (steps of 1, 2
// or 5 times a power of ten); the one value low when the range is empty.
std::vector<double> NiceTicks(double low, double high, int count);

}  // namespace qurve
