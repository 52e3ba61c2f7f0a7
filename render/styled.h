// The view styles beside the wire net: hidden lines and shaded cells,
// drawn by our own software rasteriser into a 32-bit frame with a depth
// buffer, over the same integer projection as the wire net.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "render/colour_map.h"
#include "render/frame.h"
#include "render/scene.h"
#include "runtime/block.h"

namespace qurve {

enum class ViewStyle : uint8_t {
  kWireNet,      // the wire net, every segment, as DrawChart draws it
  kHiddenLines,  // the wire net without the segments the surface hides
  kShaded,       // every cell filled, coloured by height and lit from the viewer's side
};
constexpr int kViewStyleCount = 3;

// "wire", "hidden" and "shaded" (command line and settings).
const char* ViewStyleName(ViewStyle style);
bool ViewStyleFromName(const char* name, ViewStyle* style);

// The three colours of the chart as 0xFFRRGGBB.
struct ChartColours {
  uint32_t background;
  uint32_t grid;
  uint32_t wire;
};

// The colours of `count` frame indices (0 background, 1 grid, 2 wire; any
// other as the background).
void ExpandIndices(const uint8_t* indices, size_t count, const ChartColours& colours,
                   uint32_t* out);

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

// A 32-bit chart frame (0xFFRRGGBB per pixel, rows top first) with a depth
// buffer of 1 / depth per pixel (0: nothing there, larger: nearer). The width
// is rounded up to a multiple of 4 as the 8-bit frame's, so both frames place
// the picture alike; clientWidth is the part that is shown. The buffers hold
// a few pixels more than width x height, which the fill reads and writes back
// unchanged.
struct Frame32 {
  int32_t width = 0;
  int32_t height = 0;
  int32_t clientWidth = 0;
  uint32_t* pixels = nullptr;
  float* depth = nullptr;
  Block pixelBlock;
  Block depthBlock;
  Block vertexDepthBlock;   // 1 / depth of each vertex of the last drawing
  Block cellBlock;          // per pixel, the cell drawn last there (height fields)
  Block orderBlock;         // the order of the rows and columns of cells
  FrameBuffer wireFrame{};  // the wire net style draws here first
};

// False, frame unchanged, when the memory cannot be had; zero or negative
// sizes are ignored (false).
bool ResizeFrame32(Frame32* frame, int32_t width, int32_t height);
void FreeFrame32(Frame32* frame);

// The lowest and highest z of the vertices (vertex units).
struct HeightRange {
  int32_t low;
  int32_t high;
};
HeightRange SurfaceHeightRange(const Vertex* vertices, uint32_t count);

// Where a height lies on the colour map, 0..255. The diverging map is
// centred on the middle height (z = 0) and spans the larger of the two
// sides; the others span low..high. A flat surface lies at the map's middle.
int MapIndex(ColourMap map, HeightRange range, int32_t z);

struct PixelRect {
  int32_t left, top, width, height;
};
// The colour bar of a frame of clientWidth x height, and the room at the
// right that it and its values take (what a fitted picture keeps clear of).
PixelRect ColourBarRect(int32_t clientWidth, int32_t height, double pixelRatio);
int32_t ColourBarReserve(double pixelRatio);

// Threads a drawing may share its work among: run(part) calls part(0) ..
// part(parts - 1) at once, each on a thread of its own, and returns when
// every one has (the program's worker pool gives them).
struct DrawingThreads {
  int parts = 1;
  std::function<void(const std::function<void(int part)>&)> run;
};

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
