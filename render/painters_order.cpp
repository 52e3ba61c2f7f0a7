#include "render/painters_order.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/cell_painter.h"

namespace qurve::styled {

namespace {

// Height fields in painter's order.
//
// When every row of the grid has the same x per column and every column the
// same y per row, both strictly monotonic, the surface is a height field over
// a rectangular net in the base plane. Whatever hides a point lies on the
// segment from the eye to it, whose shadow on the base plane runs from the
// eye's foot point to the point's: a cell can only be hidden by cells whose
// row lies between its own and the foot's row, and whose column lies between
// its own and the foot's column (both inclusive). Drawing the rows from the
// far ends towards the foot's row, and within each row the columns alike,
// every cell comes after all cells it may hide, so the nearer one is always
// drawn last and no depth is needed. The two triangles of a cell have one
// colour, so their order among themselves does not matter.

bool IsHeightField(const Vertex* v, int32_t pg, int32_t qg) {
  if (pg < 2 || qg < 2) return false;
  const size_t width = size_t(pg);
  auto strictlyMonotonic = [](auto at, int32_t n) {
    int64_t first = int64_t{at(1)} - at(0);
    for (int32_t k = 1; k < n; ++k) {
      int64_t step = int64_t{at(k)} - at(k - 1);
      if (step == 0 || (step > 0) != (first > 0)) return false;
    }
    return true;
  };
  if (!strictlyMonotonic([&](int32_t i) { return v[i].x; }, pg) ||
      !strictlyMonotonic([&](int32_t j) { return v[size_t(j) * width].y; }, qg))
    return false;
  for (size_t j = 1; j < size_t(qg); ++j) {
    const Vertex* row = v + j * width;
    for (size_t i = 0; i < width; ++i)
      if (row[i].x != v[i].x || row[i].y != row[0].y) return false;
  }
  return true;
}

// Where the eye stands over the base plane: the point at which the
// horizontal, vertical and depth terms of the projection all vanish. False
// when there is no single such point.
bool EyeFoot(const ViewTrig& t, double* x, double* y) {
  const double m[3][3] = {{double(t.caW), -double(t.saW), 0.0},
                          {double(t.sasbW), double(t.casbW), double(t.cbW)},
                          {double(t.sacb), double(t.cacb), -double(t.sb)}};
  const double r[3] = {0.0, 0.0, -double(t.k)};
  auto det = [](const double(&a)[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double d = det(m);
  if (!(std::fabs(d) > 0) || !std::isfinite(d)) return false;
  double mx[3][3], my[3][3];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      mx[row][col] = col == 0 ? r[row] : m[row][col];
      my[row][col] = col == 1 ? r[row] : m[row][col];
    }
  *x = det(mx) / d;
  *y = det(my) / d;
  return std::isfinite(*x) && std::isfinite(*y);
}

// The drawing order of the n - 1 strips between n strictly monotonic
// coordinates at(0..n-1) seen from `foot`: the strips before the foot's
// strip from the first on, then those after it from the last back, then the
// foot's strip (the one the foot lies in, or the end strip nearest to it).
// seq[r] is the strip drawn r-th, pos[s] the place of strip s in it.
template <class At>
void StripOrder(At at, int32_t n, double foot, int32_t* seq, int32_t* pos) {
  const int32_t strips = n - 1;
  bool rising = at(1) > at(0);
  int32_t under = 0;  // before the first coordinate: the first strip is nearest
  if (rising ? foot >= at(n - 1) : foot <= at(n - 1)) under = strips - 1;
  for (int32_t s = 0; s < strips; ++s) {
    double lo = std::min(at(s), at(s + 1)), hi = std::max(at(s), at(s + 1));
    if (foot >= lo && foot <= hi) {
      under = s;
      break;
    }
  }
  int32_t r = 0;
  for (int32_t s = 0; s < under; ++s) seq[r++] = s;
  for (int32_t s = strips - 1; s > under; --s) seq[r++] = s;
  seq[r] = under;
  for (r = 0; r < strips; ++r) pos[seq[r]] = r;
}

// Whether every 1 / depth is positive (every point in front of the eye).
bool AllAhead(const float* w, size_t count) {
  __m128 ahead = _mm_castsi128_ps(_mm_set1_epi32(-1));
  size_t k = 0;
  for (; k + 4 <= count; k += 4)
    ahead = _mm_and_ps(ahead, _mm_cmpgt_ps(_mm_loadu_ps(w + k), _mm_setzero_ps()));
  bool all = _mm_movemask_ps(ahead) == 15;
  for (; k < count; ++k) all &= w[k] > 0;
  return all;
}

struct PointRange {
  int32_t lowX, lowY, highX, highY;
};
// The lowest and highest x and y of `count` points.
PointRange RangeOfPoints(const ProjectedPoint* p, size_t count) {
  Lanes low = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  Lanes high = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  size_t k = 0;
  for (; k + 2 <= count; k += 2) {
    const Lanes v = Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
    low = v < low ? v : low;
    high = v > high ? v : high;
  }
  if (k < count) {
    const Lanes v = {p[k].x, p[k].y, p[k].x, p[k].y};
    low = v < low ? v : low;
    high = v > high ? v : high;
  }
  return {std::min(low[0], low[2]), std::min(low[1], low[3]), std::max(high[0], high[2]),
          std::max(high[1], high[3])};
}

}  // namespace

bool DrawInPaintersOrder(const ChartScene& s, const Pass& pass, const StyleOptions& options,
                         const ChartColours& chart, Frame32* frame, const DrawingThreads* threads) {
  bool shaded = options.style == ViewStyle::kShaded;
  if (shaded ? options.wireOnTop : chart.wire == chart.background) return false;
  if (!IsHeightField(s.vertices, s.pgran, s.qgran)) return false;
  const size_t count = size_t(s.pgran) * size_t(s.qgran);
  if (count > UINT32_MAX) return false;
  if (!AllAhead(pass.w, count)) return false;
  const PointRange range = RangeOfPoints(s.projected, count);
  if (range.lowX <= -kNarrowLimit || range.lowY <= -kNarrowLimit || range.highX >= kNarrowLimit ||
      range.highY >= kNarrowLimit)
    return false;
  const bool inside = range.lowX >= 0 && range.lowY >= 0 && range.highX < frame->width &&
                      range.highY < frame->height;
  double footX, footY;
  if (!EyeFoot(pass.trig, &footX, &footY)) return false;
  const int parts = DrawingParts(threads);

  size_t cellBytes = (size_t(frame->width) * frame->height + kFramePadding) * sizeof(uint32_t);
  if (frame->cellBlock.size != cellBytes) {
    if (!ResizeBlock(&frame->cellBlock, cellBytes)) return false;
    std::memset(frame->cellBlock.data, 0xFF, cellBytes);
  }
  // the order, then for the shaded style the cells' colours and, for each
  // thread, the coordinates of two grid rows
  const size_t cols = size_t(s.pgran) - 1, cells = cols * size_t(s.qgran - 1);
  const size_t scratch = styled::Shader::ScratchWords(s.pgran);
  size_t words = 2 * size_t(s.pgran + s.qgran) + (shaded ? cells + parts * scratch : 0);
  if (!ResizeBlock(&frame->orderBlock, words * sizeof(int32_t))) return false;
  int32_t* order = BlockData<int32_t>(frame->orderBlock);
  int32_t *colSeq = order, *colPos = colSeq + s.pgran, *rowSeq = colPos + s.pgran,
          *rowPos = rowSeq + s.qgran;
  uint32_t* colours = shaded ? reinterpret_cast<uint32_t*>(rowPos + s.qgran) : nullptr;
  const Vertex* v = s.vertices;
  StripOrder([&](int32_t i) { return double(v[i].x); }, s.pgran, footX, colSeq, colPos);
  StripOrder([&](int32_t j) { return double(v[size_t(j) * s.pgran].y); }, s.qgran, footY, rowSeq,
             rowPos);

  ShortSegments shortSegments;
  if (!shaded) shortSegments.Prepare(pass.target);
  Painter pt{pass.target,    &s,
             pass.w,         {rowSeq, rowPos, colSeq, colPos},
             colours,        chart.background,
             chart.wire,     !shaded,
             &shortSegments, inside};
  pt.t.cells = BlockData<uint32_t>(frame->cellBlock);
  const int32_t h = pt.t.h;
  const size_t w = size_t(pt.t.w);
  // the bands: the rows between the surface's highest and lowest point in
  // equal parts, the first and last band out to the frame's edges
  const int32_t low = std::clamp(range.lowY, 0, h), high = std::clamp(range.highY, 0, h);
  auto bandTop = [&](int part) {
    return part == 0 ? 0 : part == parts ? h : low + int32_t(ShareStart(high - low, part, parts));
  };
  // part k: its rows of cells' colours and its band's clearing, or with
  // `paint` its band's cells and base grid
  auto work = [&](int part, bool paint) {
    const int32_t top = bandTop(part), bottom = bandTop(part + 1);
    if (paint) {
      PaintCells(pt, top, bottom);
      PaintSceneLines(pt, pass.trig, chart.grid, top, bottom);
      return;
    }
    if (shaded) {
      const uint32_t rows = uint32_t(s.qgran - 1);
      const int32_t j0 = int32_t(ShareStart(rows, part, parts));
      const int32_t j1 = int32_t(ShareStart(rows, part + 1, parts));
      if (j1 > j0)
        pass.shader.AllColours(v, j0, s.pgran, j1 - j0 + 1,
                               reinterpret_cast<int32_t*>(colours + cells) + part * scratch,
                               colours + size_t(j0) * cols);
    }
    // the padding after the last row: the last part only (an earlier band
    // may end at the last row when the later ones are empty)
    const size_t end = part == parts - 1 ? w * size_t(h) + kFramePadding : w * size_t(bottom);
    FillPixels(pt.t.pixels + w * size_t(top), end - w * size_t(top), chart.background);
  };
  RunParts(threads, [&](int part, int) { work(part, false); });
  RunParts(threads, [&](int part, int) { work(part, true); });
  return true;
}

}  // namespace qurve::styled
