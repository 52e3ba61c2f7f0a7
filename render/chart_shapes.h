// The chart in a view style as vector shapes for the vector outputs: the
// same picture as the raster one, line for line.
#pragma once

#include <cstdint>
#include <vector>

#include "render/frame32.h"
#include "render/scene.h"
#include "render/view_style.h"

namespace qurve {

// One piece of the chart as a vector, in frame coordinates: an open
// polyline, or a closed polygon filled with its colour.
struct ChartShape {
  uint32_t colour;  // 0xFFRRGGBB
  bool filled;
  std::vector<ProjectedPoint> points;
};

// The chart in the chosen style as vector shapes in drawing order, for the
// vector outputs. The wire net: every scene line, then one polyline per row
// and per column. Hidden lines: the parts of the scene lines and of the wire
// segments that the raster picture shows, judged by the same depth test.
// Shaded: the cells as filled quads from the farthest to the nearest, then
// the visible scene lines (and wire when asked), and the colour bar as bands.
// `frame` (its size is the picture's) is the scratch the depth is measured
// in; the wire net needs none. False as DrawStyledChart.
bool StyledChartShapes(const ChartScene& scene, const Viewport& viewport,
                       const StyleOptions& options, const ChartColours& colours, Frame32* frame,
                       std::vector<ChartShape>* shapes);

}  // namespace qurve
