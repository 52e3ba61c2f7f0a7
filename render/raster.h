// The rasteriser of the styled drawings: triangles and cells filled through
// a depth buffer, with the edge functions and depth planes that the painter's
// order shares.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "render/scene.h"

namespace qurve::styled {

struct Shader;

// Cells and segments with a corner this far outside the frame are left out:
// they belong to points next to the eye, and keeping coordinates below 2^24
// keeps the edge functions' products far inside 64 bits.
constexpr int32_t kRasterLimit = 1 << 24;

inline bool Drawable(ProjectedPoint p) {
  return p.x > -kRasterLimit && p.x < kRasterLimit && p.y > -kRasterLimit && p.y < kRasterLimit;
}

// Where a drawing draws: the 32-bit frame's pixels and depths.
struct Target {
  uint32_t* pixels;
  float* depth;
  int32_t w, h;
  uint32_t* cells = nullptr;  // painter's order: the cell drawn last at each pixel
};

// One edge of a triangle as E(x, y) = a x + b y + c, positive inside. A
// pixel centre exactly on an edge belongs to the triangle only on a top or
// left edge, so two cells sharing an edge never both cover a pixel and no
// pixel between them is missed. I is int64_t in general and int32_t where
// every corner lies within kNarrowLimit of the origin (the products then
// stay below 2^31).
template <class I>
struct Edge {
  I a, b, start;  // start: E at the box's top left, biased for the tie rule
};
constexpr int32_t kNarrowLimit = 1 << 14;

template <class I>
inline Edge<I> MakeEdge(ProjectedPoint p, ProjectedPoint q, int32_t x, int32_t y) {
  I a = I(p.y) - I(q.y), b = I(q.x) - I(p.x);
  bool topLeft = a > 0 || (a == 0 && b > 0);
  I e = a * I(x - p.x) + b * I(y - p.y);
  return {a, b, topLeft ? e : I(e - 1)};
}

// 1 / depth over a triangle abc of positive `area`, as the fill stores it:
// pushed back by `bias` so that lines on the surface stay visible. 1 / depth
// is affine in screen coordinates over a plane, so it is interpolated
// linearly.
struct DepthPlane {
  float dwdx, dwdy, bias;
  float At(ProjectedPoint a, float wa, int32_t x, int32_t y) const {
    return wa + dwdx * float(x - a.x) + dwdy * float(y - a.y) - bias;
  }
};

inline DepthPlane MakeDepthPlane(ProjectedPoint a, ProjectedPoint b, ProjectedPoint c, float wa,
                                 float wb, float wc, int64_t area) {
  float inv = 1.0f / static_cast<float>(area);
  float dwdx = ((wb - wa) * float(c.y - a.y) - (wc - wa) * float(b.y - a.y)) * inv;
  float dwdy = ((wc - wa) * float(b.x - a.x) - (wb - wa) * float(c.x - a.x)) * inv;
  return {dwdx, dwdy, 1.5f * (std::fabs(dwdx) + std::fabs(dwdy)) + 1e-4f * std::max({wa, wb, wc})};
}

// Twice the area of the triangle abc, made positive by swapping b and c
// (and their depths) when it turns the other way; 0 for a flat one.
inline int64_t TurnCounterClockwise(ProjectedPoint a, ProjectedPoint* b, ProjectedPoint* c,
                                    float* wb, float* wc) {
  int64_t area =
      (int64_t{b->x} - a.x) * (int64_t{c->y} - a.y) - (int64_t{c->x} - a.x) * (int64_t{b->y} - a.y);
  if (area < 0) {
    std::swap(*b, *c);
    std::swap(*wb, *wc);
    area = -area;
  }
  return area;
}

// Every cell as two triangles (p0 p1 p3 and p0 p3 p2 of its corners p0 =
// (i, j), p1 = (i + 1, j), p2 = (i, j + 1), p3 = (i + 1, j + 1)), each pixel
// where it lies in front: lit by `shader`, or without one its depth only.
// Cells with a corner at or behind the eye are left out.
void FillCells(const Target& t, const ChartScene& s, const float* w, const Shader* shader);

}  // namespace qurve::styled
