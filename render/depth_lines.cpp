/*
 * Draws segments into a depth-tested target without writing depth. Wire segments and scene lines
 * all pass through the header's walkers, so the raster picture picks the same pixels the vector
 * shapes keep.
 */
#include "render/depth_lines.h"

#include <algorithm>

namespace qurve::styled {

namespace {

// A segment whose pixels show only where nothing nearer was drawn. Lines
// leave the depth buffer as it is.
void DepthLine(const Target& t, DepthPoint p, DepthPoint q, uint32_t colour) {
  WalkDepthLine(t, p, q, [&](int32_t, int32_t, size_t i, bool shows) {
    if (shows) t.pixels[i] = colour;
  });
}

}  // namespace

// t0 and t1 bound the kept stretch of p + t(q − p), and each test is one frame edge. A zero
// denominator means the segment is parallel to that edge and misses only if it lies outside.
// Example: x from −10 to 10 gives t0 = 0.5, so p moves to x = 0. Depth is interpolated at the same
// t.
bool ClipToFrame(DepthPoint* p, DepthPoint* q, int32_t w, int32_t h) {
  double t0 = 0, t1 = 1, dx = q->x - p->x, dy = q->y - p->y;
  const double tests[4][2] = {{-dx, p->x}, {dx, w - 1 - p->x}, {-dy, p->y}, {dy, h - 1 - p->y}};
  for (const auto& [den, num] : tests) {
    if (den == 0) {
      if (num < 0) return false;
      continue;
    }
    double r = num / den;
    if (den < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (t0 > t1) return false;
  }
  DepthPoint a = *p;
  float dw = q->w - a.w;
  *p = {a.x + t0 * dx, a.y + t0 * dy, a.w + float(t0) * dw};
  *q = {a.x + t1 * dx, a.y + t1 * dy, a.w + float(t1) * dw};
  return true;
}

void DrawVisibleWire(const Target& t, const ChartScene& s, const float* w, uint32_t colour) {
  ForEachWireSegment(
      s, w,
      [&](ProjectedPoint a, float wa, ProjectedPoint b, float wb) {
        WalkDepthLine(t, a, wa, b, wb, [&](int32_t, int32_t, size_t i, bool shows) {
          if (shows) t.pixels[i] = colour;
        });
      },
      [] {});
}

void DrawSceneLinesWithDepth(const Target& t, const ChartScene& scene, const ViewTrig& trig,
                             uint32_t colour) {
  ForEachSceneLine(scene, trig, [&](DepthPoint a, DepthPoint b) { DepthLine(t, a, b, colour); });
}

}  // namespace qurve::styled
