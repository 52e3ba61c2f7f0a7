// Box proportions: x, y and z each mapped from its own range over the
// surface onto a box whose height is a chosen part of its width, drawn in a
// labelled frame (the box's edges, a grid on its floor, tick values in the
// formula's units on three edges and the axes' names). The "True" view keeps
// one scale for all three axes.
//
// The box view is a scene like any other: its vertices are the surface's
// points moved into the box (in the vertices' units, at a fixed scale), and
// the scene carries the box (ChartScene::box), whose lines every drawer
// draws in place of the base grid and axes. So every style and every output
// shows it without code of its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/chart_decorations.h"
#include "render/scene.h"
#include "runtime/block.h"

namespace qurve {

enum class Proportions : uint8_t {
  kTrue,  // one scale for x, y and z, as the formula's settings give it
  kBox,   // each axis scaled into the box
};
constexpr int kProportionsCount = 2;

// "true" and "box" (command line and settings).
const char* ProportionsName(Proportions proportions);
bool ProportionsFromName(const char* name, Proportions* proportions);

// The box's height as a part of its width: the default, and the range a
// setting is held to (the box stays well in front of the eye).
constexpr double kDefaultBoxHeight = 0.75;
constexpr double kMinBoxHeight = 0.1;
constexpr double kMaxBoxHeight = 2.0;
double ClampBoxHeight(double height);  // a value that is not a number gives the default

struct ViewProportions {
  Proportions kind = Proportions::kTrue;
  double boxHeight = kDefaultBoxHeight;
};

// The box in the vertices' units: x and y run over +-kBoxHalfWidth, and the
// scene's scale is kBoxScale: the eye stands 2.5 box widths from the
// middle, far enough for a mild perspective, and the whole box with its
// values fits a chart of the default proportions before any Fit.
constexpr int32_t kBoxHalfWidth = 8192;
constexpr int32_t kBoxScale = 10 * kBoxHalfWidth / 3;

// One axis of the box: the data's range mapped onto -half..half.
struct BoxAxis {
  double low = 0, high = 0;   // the range over the defined points (widened when flat)
  int32_t half = 0;           // the box's half extent, vertex units
  std::vector<double> ticks;  // round values within the range
  int exponent = 0;           // the tick texts' common power of ten (0: none)

  // Where a value lies along the box (vertex units; a flat axis maps to 0).
  double ToBox(double value) const;
};

struct BoxView {
  BoxAxis axis[3];  // x, y, z
  // The height of the face that carries the grid and the x and y values:
  // the floor, or the top when the box is seen from below (the face behind
  // the surface, as in the plotting tools people know).
  int32_t gridZ = 0;
  // Lines in the vertices' units, in the grid colour: the edges of the faces
  // behind the box's middle as seen from the eye (the edges between two
  // faces turned towards the eye would cross the surface), then the grid at
  // the x and y ticks.
  std::vector<SceneLine> lines;
};

// A scene shown in box proportions, with the storage its pointers use:
// keep it in place while the scene is drawn (it points into itself).
struct BoxScene {
  BoxScene() = default;
  BoxScene(const BoxScene&) = delete;
  BoxScene& operator=(const BoxScene&) = delete;
  ~BoxScene() { FreeBlock(&vertexBlock); }

  ChartScene scene{};
  BoxView view;
  Block vertexBlock;
};

// The ranges of x, y and z in the formula's units over a scene's vertices
// (fixed point about the middles of `units`).
struct BoxRanges {
  double low[3], high[3];
  bool any;  // false: no point to range over
};
BoxRanges VertexRanges(const ChartScene& scene, const AxisUnits& units);
// The same over the defined points of a full-precision surface.
BoxRanges SurfacePointRanges(const SurfacePoint* points, uint32_t count);

// Fills `out` with the box view of `scene`, `boxHeight` the box's height as
// a part of its width. The box reads the scene's full-precision surface and
// spans its defined points (holes stay holes); a scene without one is read
// from its fixed-point vertices in `units`. The scene's angles,
// grid and projected-point room carry over; the box's lines depend on the
// angles, so a turned view needs a new box scene. False, `out` unusable, without
// the memory or without vertices.
bool MakeBoxScene(const ChartScene& scene, const AxisUnits& units, double boxHeight, BoxScene* out);

// The points a fitted box picture keeps inside the chart: the box's corners
// and where the tick values and names stand at these angles (vertex units).
void BoxFitPoints(const ViewTrig& trig, const BoxView& box, std::vector<Vertex>* out);

// The tick marks, tick values and axis names of the box at these angles:
// x values along the floor's edge nearer the viewer in the one direction, y
// along the nearer edge in the other, z up the vertical edge furthest left
// in the picture.
void AddBoxValues(const ChartScene& scene, const Viewport& viewport, double pixelRatio,
                  ChartDecorations* out);

// The heights at the colour bar's ticks, right of the bar, from the box's z
// axis (the bar spans its range), with the common power of ten above it.
void AddBoxColourBarValues(const PixelRect& bar, const BoxAxis& z, double pixelRatio,
                           ChartDecorations* out);

// The text of a tick value `value` among ticks `step` apart, written as a
// multiple of 10^exponent.
void FormatTick(double value, double step, int exponent, char (&text)[24]);

}  // namespace qurve
