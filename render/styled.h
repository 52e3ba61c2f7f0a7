// The view styles beside the wire net: hidden lines and shaded cells,
// drawn by our own software rasteriser into a 32-bit frame with a depth
// buffer, over the same integer projection as the wire net. Its parts: the
// frame (frame32), the triangles and cells (raster), the lines through the
// depth buffer (depth_lines), the lighting (shading), the projected pass
// (drawing_pass), height fields far to near (painters_order, cell_painter);
// the same chart as vector shapes is chart_shapes.
#pragma once

#include "render/colour_map.h"
#include "render/drawing_threads.h"
#include "render/frame32.h"
#include "render/scene.h"
#include "render/view_style.h"

namespace qurve {

// Projects, clears and draws the chart in the chosen style: the base grid
// and axes in the grid colour (hidden where the surface lies in front of
// them), the surface, and in the shaded style the colour bar. The wire net
// style is DrawChart's picture in the three colours, pixel for pixel.
// scene.projected receives the projected points. With `threads`, the
// projection and, for a height field, the colours, the clearing and the
// cells share the work: each thread fills one band of rows with every cell
// (and wire segment) in the same order, so the picture is the same as on
// one thread.
// False (frame as it was) without a frame or without memory for the
// vertices' depths.
bool DrawStyledChart(const ChartScene& scene, const Viewport& viewport, const StyleOptions& options,
                     const ChartColours& colours, Frame32* frame,
                     const DrawingThreads* threads = nullptr);

}  // namespace qurve
