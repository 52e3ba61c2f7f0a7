// DrawChart: projects the vertex buffer in perspective and draws the base
// grid, the two arrowed axes and the surface's wire net into the frame.
// Integer arithmetic only, sines and cosines as integers x 512, angles in
// 1/1024 of a turn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/frame.h"
#include "runtime/surface_point.h"

namespace qurve {

// One grid point as evaluated: (coordinate - its middle setting) x 128 each.
struct Vertex {
  int32_t x;
  int32_t y;
  int32_t z;
};
static_assert(sizeof(Vertex) == 12);

// A vertex projected to frame coordinates: ProjectedPoint (render/frame.h).

// The factors of one drawing, computed once from the angles, the frame and
// the scale.
struct ViewTrig {
  int32_t ca, sa, cb, sb;     // cos and sin of alpha and beta, x 512
  int64_t sacb, cacb;         // depth weights of x and y
  int64_t caW, saW;           // horizontal weights
  int64_t sasbW, casbW, cbW;  // vertical weights (negative: rows run down)
  int64_t k;                  // eye distance term, 768 x scale
  int32_t cx, cy;             // frame centre
};

// Draws the surface from the projected points of a pgran x qgran grid.
using SurfaceDrawerFn = void (*)(const ProjectedPoint* points, int32_t pgran, int32_t qgran,
                                 FrameBuffer* frame);

struct BoxView;  // render/box_view.h

// A line of the scene's frame, its ends in the vertices' units.
using SceneLine = std::array<Vertex, 2>;

// Everything one drawing reads besides the frame.
struct ChartScene {
  const Vertex* vertices;     // pgran x qgran records, rows by q
  ProjectedPoint* projected;  // room for pgran x qgran points
  int32_t pgran;
  int32_t qgran;
  int32_t scale;  // fixed point x 128
  int32_t alpha;  // view angles, 1/1024 turn
  int32_t beta;
  SurfaceDrawerFn surfaceDrawer;  // DrawWireNet unless a caller chooses otherwise
  // The box proportions' frame, drawn in place of the base grid and axes
  // (null: the base grid and axes).
  const BoxView* box = nullptr;
  // The surface in full precision beside the vertices, in the same order
  // (null: none; the colours then come from the vertices), and the middle
  // height in the formula's units that the vertices' z is measured from.
  const SurfacePoint* surface = nullptr;
  double zmid = 0;
  // Undefined points are holes: no segment or cell that touches a point
  // the surface does not define is drawn, in any style (with a surface).
  bool holes = false;
  // The box's lines (BoxView::lines), for the drawers that draw them.
  const SceneLine* boxLines = nullptr;
  uint32_t boxLineCount = 0;
};

// Whether the scene leaves out its vertex k (a hole).
inline bool LeftOut(const ChartScene& scene, size_t k) {
  return scene.holes && scene.surface && !scene.surface[k].defined;
}

// Where the picture lies in the frame: the magnification (the width that
// multiplies every projected coordinate) and the frame point the middle
// point lands on. The plain view is the frame's own width and centre.
struct Viewport {
  int32_t magnification;
  int32_t cx, cy;
};
Viewport PlainViewport(int32_t width, int32_t height);

constexpr int kSceneLineCount = 22;
// The base grid and axes in grid units, drawn in this order.
extern const int32_t SceneLines[kSceneLineCount][2][2];

ViewTrig ComputeViewTrig(int32_t alpha, int32_t beta, int32_t scale, int32_t width, int32_t height);
ViewTrig ComputeViewTrig(int32_t alpha, int32_t beta, int32_t scale, const Viewport& viewport);
// Returns how many of the vertices lie at or behind the eye (a depth of 0
// or less after the shift): their points are as the projection gives them,
// mirrored, and the drawings cut the lines to them at the near plane.
uint32_t ProjectVertices(const ViewTrig& trig, const Vertex* vertices, uint32_t count,
                         ProjectedPoint* points);
// As ProjectVertices, and also 1 / depth of each vertex (depth in the units
// of the projection's d; 0 for a point at or behind the eye). Larger is
// nearer.
void ProjectVerticesWithDepth(const ViewTrig& trig, const Vertex* vertices, uint32_t count,
                              ProjectedPoint* points, float* inverseDepth);
// One scene point of the base plane.
ProjectedPoint ProjectScenePoint(const ViewTrig& trig, int32_t gx, int32_t gy);
// The base grid and the two arrowed axes, in the pen's colour.
void DrawSceneLines(const ViewTrig& trig, FrameBuffer* frame);
// The scene's frame: the base grid and axes, or the box's lines when the
// scene has a box.
void DrawSceneLines(const ChartScene& scene, const ViewTrig& trig, FrameBuffer* frame);
// Where a polyline of vertices goes on the frame once what lies behind the
// near plane (a small part of the eye distance in front of the eye) is cut
// away: `move` starts a piece at a point, `line` draws on to the next. A
// vertex in front of the plane lands on its projected point; where a
// segment crosses the plane it ends on the crossing's projection (kept
// within +-2^29 along the segment's own direction).
struct PolylineSink {
  void (*move)(void* context, ProjectedPoint point);
  void (*line)(void* context, ProjectedPoint point);
  void* context;
};
// The polyline of `count` vertices from `first`, `stride` records apart,
// with `projected` the vertices' projected points. With `holes`, a point it
// does not define breaks the line: no part of a segment to it is drawn.
void ClipPolyline(const ViewTrig& trig, const Vertex* vertices, const ProjectedPoint* projected,
                  size_t first, int32_t count, size_t stride, const PolylineSink& sink,
                  const SurfacePoint* holes = nullptr);
// The wire net as DrawWireNet draws it, each line cut at the near plane,
// and with `holes` broken at the points it does not define.
void DrawClippedWireNet(const ViewTrig& trig, const Vertex* vertices,
                        const ProjectedPoint* projected, int32_t pgran, int32_t qgran,
                        FrameBuffer* frame, const SurfacePoint* holes = nullptr);

// Rows (one polyline per q index), then columns (one per p index).
void DrawWireNet(const ProjectedPoint* points, int32_t pgran, int32_t qgran, FrameBuffer* frame);
// Project, clear, grid and axes in colour 1, the surface in colour 2. Does
// nothing without a frame.
void DrawChart(const ChartScene& scene, FrameBuffer* frame);
// The same with the picture placed by a viewport (zoom and shift); with
// PlainViewport it is the drawing above.
void DrawChart(const ChartScene& scene, const Viewport& viewport, FrameBuffer* frame);

}  // namespace qurve
