#include "render/raster.h"

#include "render/shading.h"

namespace qurve::styled {

namespace {

// The pixels of the box x0..x1, y0..y1 inside all three edges where the
// interpolated depth lies in front: depth written and, with kColour, the
// colour. Branch-free per pixel: a cell covers a few pixels of a box a few
// wide, and which of them is too irregular for a branch predictor.
template <class I, bool kColour>
void FillBox(const Target& t, Edge<I> e0, Edge<I> e1, Edge<I> e2, int32_t x0, int32_t x1,
             int32_t y0, int32_t y1, float wRow, float dwdx, float dwdy, uint32_t colour) {
  for (int32_t y = y0; y <= y1; ++y) {
    I f0 = e0.start, f1 = e1.start, f2 = e2.start;
    float w = wRow;
    uint32_t* p = t.pixels + ptrdiff_t{y} * t.w;
    float* d = t.depth + ptrdiff_t{y} * t.w;
    for (int32_t x = x0; x <= x1; ++x) {
      bool in = ((f0 | f1 | f2) >= 0) & (w > d[x]);
      d[x] = in ? w : d[x];
      if constexpr (kColour) p[x] = in ? colour : p[x];
      f0 += e0.a;
      f1 += e1.a;
      f2 += e2.a;
      w += dwdx;
    }
    e0.start += e0.b;
    e1.start += e1.b;
    e2.start += e2.b;
    wRow += dwdy;
  }
}

// Fills the triangle abc where it lies in front of what is there: writes
// its depth (DepthPlane) and, with kColour, its colour.
template <bool kColour>
void FillTriangle(const Target& t, ProjectedPoint a, ProjectedPoint b, ProjectedPoint c, float wa,
                  float wb, float wc, uint32_t colour) {
  const int64_t area = TurnCounterClockwise(a, &b, &c, &wb, &wc);
  if (area == 0) return;
  int32_t lowX = std::min({a.x, b.x, c.x}), highX = std::max({a.x, b.x, c.x});
  int32_t lowY = std::min({a.y, b.y, c.y}), highY = std::max({a.y, b.y, c.y});
  // the tie rule never covers the rightmost column or the lowest row
  int32_t x0 = std::max(lowX, 0), x1 = std::min(highX - 1, t.w - 1);
  int32_t y0 = std::max(lowY, 0), y1 = std::min(highY - 1, t.h - 1);
  if (x0 > x1 || y0 > y1) return;
  DepthPlane plane = MakeDepthPlane(a, b, c, wa, wb, wc, area);
  float dwdx = plane.dwdx, dwdy = plane.dwdy;
  float wRow = plane.At(a, wa, x0, y0);
  if (lowX > -kNarrowLimit && highX < kNarrowLimit && lowY > -kNarrowLimit &&
      highY < kNarrowLimit) {
    FillBox<int32_t, kColour>(t, MakeEdge<int32_t>(b, c, x0, y0), MakeEdge<int32_t>(c, a, x0, y0),
                              MakeEdge<int32_t>(a, b, x0, y0), x0, x1, y0, y1, wRow, dwdx, dwdy,
                              colour);
  } else {
    FillBox<int64_t, kColour>(t, MakeEdge<int64_t>(b, c, x0, y0), MakeEdge<int64_t>(c, a, x0, y0),
                              MakeEdge<int64_t>(a, b, x0, y0), x0, x1, y0, y1, wRow, dwdx, dwdy,
                              colour);
  }
}

}  // namespace

void FillCells(const Target& t, const ChartScene& s, const float* w, const Shader* shader) {
  const ProjectedPoint* p = s.projected;
  const int32_t pg = s.pgran;
  for (int32_t j = 0; j + 1 < s.qgran; ++j) {
    for (int32_t i = 0; i + 1 < pg; ++i) {
      size_t k0 = size_t(j) * pg + i, k1 = k0 + 1, k2 = k0 + pg, k3 = k2 + 1;
      if (!(w[k0] > 0 && w[k1] > 0 && w[k2] > 0 && w[k3] > 0)) continue;
      if (!(Drawable(p[k0]) && Drawable(p[k1]) && Drawable(p[k2]) && Drawable(p[k3]))) continue;
      if (shader) {
        const Vertex* v = s.vertices;
        uint32_t colour = shader->CellColourAt(v, k0, k1, k2, k3);
        FillTriangle<true>(t, p[k0], p[k1], p[k3], w[k0], w[k1], w[k3], colour);
        FillTriangle<true>(t, p[k0], p[k3], p[k2], w[k0], w[k3], w[k2], colour);
      } else {
        FillTriangle<false>(t, p[k0], p[k1], p[k3], w[k0], w[k1], w[k3], 0);
        FillTriangle<false>(t, p[k0], p[k3], p[k2], w[k0], w[k3], w[k2], 0);
      }
    }
  }
}

}  // namespace qurve::styled
