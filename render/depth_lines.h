// Lines through the depth buffer: segments clipped and stepped pixel by
// pixel with their depth, shown where nothing nearer was drawn; the wire net's
// and the scene's segments in drawing order; and the visible runs of
// segments that the vector outputs keep as polylines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "render/raster.h"
#include "render/scene.h"

namespace qurve::styled {

// A segment in frame coordinates with 1 / depth at both ends.
struct DepthPoint {
  double x, y;
  float w;
};
// Clips the segment to the frame (Liang-Barsky); false when it misses.
bool ClipToFrame(DepthPoint* p, DepthPoint* q, int32_t w, int32_t h);

// Steps from (x, y) to (xe, ye), both inside the frame, giving `visit` each
// pixel with, under kDepth, the line's 1 / depth there (0 otherwise).
template <bool kDepth, class Visit>
void StepLine(const Target& t, int32_t x, int32_t y, int32_t xe, int32_t ye, float w0, float w1,
              Visit&& visit) {
  int32_t dx = std::abs(xe - x), dy = std::abs(ye - y), sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
  int32_t n = std::max(dx, dy);
  float w = kDepth ? w0 : 0.0f, dw = kDepth && n ? (w1 - w0) / float(n) : 0.0f;
  int32_t err = dx - dy;
  for (int32_t k = 0; k <= n; ++k) {
    visit(x, y, size_t(y) * size_t(t.w) + size_t(x), w);
    int32_t e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
    if constexpr (kDepth) w += dw;
  }
}

// Walks the pixels of a segment clipped to the frame, giving `visit` each
// pixel with the line's 1 / depth there. The raster and the vector pictures
// both walk segments here, so they agree on which pixels a line has.
template <bool kDepth, class Visit>
void WalkLine(const Target& t, DepthPoint p, DepthPoint q, Visit&& visit) {
  // Whole-numbered ends inside the frame (nearly every segment of a wire
  // net) need neither clipping nor rounding: the same pixels, sooner.
  auto inside = [&](const DepthPoint& d) {
    return d.x >= 0 && d.y >= 0 && d.x <= t.w - 1 && d.y <= t.h - 1 && d.x == int32_t(d.x) &&
           d.y == int32_t(d.y);
  };
  if (inside(p) && inside(q)) {
    StepLine<kDepth>(t, int32_t(p.x), int32_t(p.y), int32_t(q.x), int32_t(q.y), p.w, q.w, visit);
    return;
  }
  if (!ClipToFrame(&p, &q, t.w, t.h)) return;
  StepLine<kDepth>(t, static_cast<int32_t>(std::lround(p.x)),
                   static_cast<int32_t>(std::lround(p.y)), static_cast<int32_t>(std::lround(q.x)),
                   static_cast<int32_t>(std::lround(q.y)), p.w, q.w, visit);
}

// The same for a segment between two projected points: inside the frame (a
// wire net's segments nearly all are) it steps at once.
template <bool kDepth, class Visit>
void WalkLine(const Target& t, ProjectedPoint a, float wa, ProjectedPoint b, float wb,
              Visit&& visit) {
  if (uint32_t(a.x) < uint32_t(t.w) && uint32_t(a.y) < uint32_t(t.h) &&
      uint32_t(b.x) < uint32_t(t.w) && uint32_t(b.y) < uint32_t(t.h)) {
    StepLine<kDepth>(t, a.x, a.y, b.x, b.y, wa, wb, visit);
    return;
  }
  WalkLine<kDepth>(t, DepthPoint{double(a.x), double(a.y), wa},
                   DepthPoint{double(b.x), double(b.y), wb}, visit);
}

// Walks a segment telling `visit` for each pixel whether it shows: where
// nothing nearer was drawn (a depth of 0 at either end shows every pixel).
template <class Visit>
void WalkDepthLine(const Target& t, DepthPoint p, DepthPoint q, Visit&& visit) {
  bool test = p.w > 0 && q.w > 0;
  WalkLine<true>(t, p, q, [&](int32_t x, int32_t y, size_t i, float w) {
    visit(x, y, i, !test || w >= t.depth[i]);
  });
}

template <class Visit>
void WalkDepthLine(const Target& t, ProjectedPoint a, float wa, ProjectedPoint b, float wb,
                   Visit&& visit) {
  bool test = wa > 0 && wb > 0;
  WalkLine<true>(t, a, wa, b, wb, [&](int32_t x, int32_t y, size_t i, float w) {
    visit(x, y, i, !test || w >= t.depth[i]);
  });
}

// Gathers the pixels that show of a run of segments into polylines: a
// visible stretch is kept as its end points, and a stretch that goes on
// into the next segment of the same polyline bends there.
template <class Emit>
class VisibleRuns {
 public:
  // emit(std::vector<ProjectedPoint>&&) receives each polyline.
  explicit VisibleRuns(Emit emit) : emit_(std::move(emit)) {}
  ~VisibleRuns() { Close(); }

  template <class... Ends>
  void Segment(const Target& t, Ends... ends) {
    bool first = true;
    WalkDepthLine(t, ends..., [&](int32_t x, int32_t y, size_t, bool shows) {
      ProjectedPoint pt{x, y};
      bool continues =
          first && !run_.empty() && shows && pt.x == run_.back().x && pt.y == run_.back().y;
      first = false;
      if (continues) {
        run_.push_back(pt);
      } else if (!shows) {
        Close();
      } else if (run_.empty()) {
        run_ = {pt, pt};
      } else {
        run_.back() = pt;
      }
    });
  }
  void Close() {
    if (run_.empty()) return;
    emit_(std::move(run_));
    run_.clear();
  }

 private:
  Emit emit_;
  std::vector<ProjectedPoint> run_;
};

// The wire net's segments in drawing order (rows, then columns), each given
// to `segment(a, b)`; `endOfLine()` follows every row and column and every
// segment left out (an end at or behind the eye, or far outside the frame).
template <class Segment, class EndOfLine>
void ForEachWireSegment(const ChartScene& s, const float* w, Segment&& segment,
                        EndOfLine&& endOfLine) {
  const ProjectedPoint* p = s.projected;
  const size_t pg = size_t(s.pgran);
  auto one = [&](size_t a, size_t b) {
    if (w[a] > 0 && w[b] > 0 && Drawable(p[a]) && Drawable(p[b]))
      segment(p[a], w[a], p[b], w[b]);
    else
      endOfLine();
  };
  for (size_t j = 0; j < size_t(s.qgran); ++j, endOfLine())
    for (size_t i = 0; i + 1 < pg; ++i) one(j * pg + i, j * pg + i + 1);
  for (size_t i = 0; i < pg; ++i, endOfLine())
    for (size_t j = 0; j + 1 < size_t(s.qgran); ++j) one(j * pg + i, (j + 1) * pg + i);
}

// The wire net, each segment shown where the surface does not hide it.
void DrawVisibleWire(const Target& t, const ChartScene& s, const float* w, uint32_t colour);

// The box's lines lie on the faces behind the surface (or on the outline),
// so no part of the surface is ever behind them; where the surface touches
// a face (a paraboloid's lowest point on the floor) its cells' depth, taken
// flat over each cell and rounded, can fall a hair behind the face's. The
// lines are pushed back by this part of their depth so the surface wins.
constexpr float kBoxLineDepthBias = 1.0f - 1.0f / 256;

// The base grid and axes in table order, each as its two ends. A scene
// point's depth, in the vertices' units, is its d x scale / 4096 (the grid
// is seen from 48 units, the surface from 1.5 x scale); with a scale of 0 or
// less the grid is drawn over everything. A scene with a box has the box's
// lines instead, projected as its vertices are.
template <class Line>
void ForEachSceneLine(const ChartScene& scene, const ViewTrig& trig, Line&& line) {
  if (scene.box) {
    for (uint32_t i = 0; i < scene.boxLineCount; ++i) {
      const SceneLine& ends = scene.boxLines[i];
      ProjectedPoint p[2];
      float w[2];
      ProjectVerticesWithDepth(trig, ends.data(), 2, p, w);
      line(DepthPoint{double(p[0].x), double(p[0].y), w[0] * kBoxLineDepthBias},
           DepthPoint{double(p[1].x), double(p[1].y), w[1] * kBoxLineDepthBias});
    }
    return;
  }
  const int32_t scale = scene.scale;
  for (const auto& ends : SceneLines) {
    DepthPoint at[2];
    for (int e = 0; e < 2; ++e) {
      int32_t gx = ends[e][0], gy = ends[e][1];
      ProjectedPoint pt = ProjectScenePoint(trig, gx, gy);
      double d = double(gx * trig.sacb + gy * trig.cacb + 24576);
      float w = scale > 0 ? float(4096.0 / (d * scale)) : 0.0f;
      at[e] = {double(pt.x), double(pt.y), w};
    }
    line(at[0], at[1]);
  }
}

// The scene lines, each pixel shown where nothing nearer was drawn.
void DrawSceneLinesWithDepth(const Target& t, const ChartScene& scene, const ViewTrig& trig,
                             uint32_t colour);

}  // namespace qurve::styled
