/*
 * Draws a chart into a 32-bit frame in the chosen style. The wire-net style draws with the 8-bit
 * DrawChart and then expands its indices to colours. The other styles begin a pass and draw in
 * painter's order. When a depth buffer is requested, or when painter's order returns false, they
 * instead fill cells, scene lines and wire against a cleared depth buffer. A shaded chart can get
 * a colour bar drawn over the result.
 */
#include "render/styled.h"

#include <cstring>

#include "render/chart_layout.h"
#include "render/depth_lines.h"
#include "render/drawing_pass.h"
#include "render/painters_order.h"
#include "render/raster.h"

namespace qurve {

namespace {

using styled::BeginPass;
using styled::DrawInPaintersOrder;
using styled::DrawSceneLinesWithDepth;
using styled::DrawVisibleWire;
using styled::FillCells;
using styled::Pass;
using styled::Target;

// The colour bar's rows from the highest value down, in an outline.
void DrawColourBar(const Target& t, const PixelRect& bar, const ColourTable& table, ColourMap map,
                   HeightRange range, uint32_t outline) {
  // A bar 2 pixels or less across would be outline alone, so none is drawn. Pixels outside the
  // target are skipped one at a time.
  if (bar.width <= 2 || bar.height <= 2) return;
  for (int32_t row = 0; row < bar.height; ++row) {
    int32_t y = bar.top + row;
    if (y < 0 || y >= t.h) continue;
    uint32_t c = table.entry[MapIndex(map, range, ColourBarHeight(bar, range, row))];
    for (int32_t col = 0; col < bar.width; ++col) {
      int32_t x = bar.left + col;
      if (x < 0 || x >= t.w) continue;
      bool edge = row == 0 || row == bar.height - 1 || col == 0 || col == bar.width - 1;
      t.pixels[size_t(y) * t.w + x] = edge ? outline : c;
    }
  }
}

// The wire net style: DrawChart into the 8-bit frame, then its three colours.
bool DrawWireStyle(const ChartScene& scene, const Viewport& viewport, const ChartColours& colours,
                   Frame32* frame) {
  FrameBuffer& wire = frame->wireFrame;
  // The 8-bit frame is resized only when its size differs from the frame's, and a failed resize
  // fails the whole drawing.
  if ((wire.width != frame->width || wire.height != frame->height) &&
      !ResizeFrame(&wire, frame->clientWidth, frame->height))
    return false;
  DrawChart(scene, viewport, &wire);
  ExpandIndices(wire.pixels, size_t(frame->width) * frame->height, colours, frame->pixels);
  return true;
}

}  // namespace

bool DrawStyledChart(const ChartScene& scene, const Viewport& viewport, const StyleOptions& options,
                     const ChartColours& colours, Frame32* frame, const DrawingThreads* threads) {
  if (!frame->pixels) return false;
  if (options.style == ViewStyle::kWireNet) return DrawWireStyle(scene, viewport, colours, frame);
  Pass pass;
  if (!BeginPass(scene, viewport, options, colours, frame, &pass, threads)) return false;
  const Target& t = pass.target;
  size_t n = size_t(t.w) * t.h;
  bool shaded = options.style == ViewStyle::kShaded;
  if (options.depthBuffer || !DrawInPaintersOrder(scene, pass, options, colours, frame, threads)) {
    FillPixels(t.pixels, n + kFramePadding, colours.background);
    // Depth holds 1 / depth, larger being nearer, so zero bytes (0.0) start every pixel at the
    // value of a point at or behind the eye.
    std::memset(t.depth, 0, n * sizeof(float));
    FillCells(t, scene, pass.w, shaded ? &pass.shader : nullptr);
    DrawSceneLinesWithDepth(t, scene, pass.trig, colours.grid);
    // A shaded chart draws its wire only with wireOnTop; every other style always draws it.
    if (!shaded || options.wireOnTop) DrawVisibleWire(t, scene, pass.w, colours.wire);
  }
  // The bar comes last so that it lies over the chart, outlined in the grid's colour.
  if (shaded && options.colourBar)
    DrawColourBar(t, ColourBarRect(frame->clientWidth, frame->height, options.pixelRatio),
                  pass.table, options.colourMap, pass.range, colours.grid);
  return true;
}

}  // namespace qurve
