#include "render/cell_painter.h"

#include <emmintrin.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace qurve::styled {

namespace {

// Up to four edges over a box: E_k(x0, y0) = start[k], stepping by a[k]
// to the right and b[k] down. An edge that is not there is 0 everywhere.
struct BoxEdges {
  __m128i start, a, b;  // lane k: edge k
};

// The pixels of the box x0..x1, y0..y1 inside every edge, four at a time:
// the colour, and the cell's number as the one drawn there last.
__attribute__((always_inline)) inline void Cover(const Target& t, const BoxEdges& e, int32_t x0,
                                                 int32_t x1, int32_t y0, int32_t y1,
                                                 uint32_t colour, uint32_t cell) {
  // the frame's stores could alias the row length: keep it in a register
  const ptrdiff_t stride = t.w;
  // lane x of row[k]: edge k at the pixel x0 + x of the current row
  const __m128i s = e.start, a = e.a, b = e.b;
  const __m128i s1 = _mm_add_epi32(s, a), s2 = _mm_add_epi32(s1, a), s3 = _mm_add_epi32(s2, a);
  const __m128i lo01 = _mm_unpacklo_epi32(s, s1), lo23 = _mm_unpacklo_epi32(s2, s3);
  const __m128i hi01 = _mm_unpackhi_epi32(s, s1), hi23 = _mm_unpackhi_epi32(s2, s3);
  Lanes r0 = Lanes(_mm_unpacklo_epi64(lo01, lo23)), r1 = Lanes(_mm_unpackhi_epi64(lo01, lo23));
  Lanes r2 = Lanes(_mm_unpacklo_epi64(hi01, hi23)), r3 = Lanes(_mm_unpackhi_epi64(hi01, hi23));
  const Lanes d0 = Lanes(_mm_shuffle_epi32(b, 0x00)), d1 = Lanes(_mm_shuffle_epi32(b, 0x55));
  const Lanes d2 = Lanes(_mm_shuffle_epi32(b, 0xAA)), d3 = Lanes(_mm_shuffle_epi32(b, 0xFF));
  const Lanes paint = Lanes(_mm_set1_epi32(int32_t(colour)));
  const Lanes mark = Lanes(_mm_set1_epi32(int32_t(cell)));
  const Lanes lanes = {0, 1, 2, 3};
  // `out`: the lanes left as they are (outside an edge or the box); a
  // comparison, so the choice is one blend where the processor has one
  auto put = [](uint32_t* p, Lanes out, Lanes value) {
    auto* v = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(v, __m128i(out ? Lanes(_mm_loadu_si128(v)) : value));
  };
  uint32_t* p = t.pixels + ptrdiff_t{y0} * stride + x0;
  uint32_t* c = t.cells + ptrdiff_t{y0} * stride + x0;
  if (x1 - x0 < 4) {  // the usual cell: one group of four per row
    const Lanes outBox = lanes > x1 - x0;
    for (int32_t n = y1 - y0; n >= 0; --n, p += stride, c += stride) {
      const Lanes out = ((r0 | r1 | r2 | r3) < 0) | outBox;
      put(p, out, paint);
      put(c, out, mark);
      r0 += d0;
      r1 += d1;
      r2 += d2;
      r3 += d3;
    }
    return;
  }
  const Lanes a0 = Lanes(_mm_shuffle_epi32(a, 0x00)) << 2;
  const Lanes a1 = Lanes(_mm_shuffle_epi32(a, 0x55)) << 2;
  const Lanes a2 = Lanes(_mm_shuffle_epi32(a, 0xAA)) << 2;
  const Lanes a3 = Lanes(_mm_shuffle_epi32(a, 0xFF)) << 2;
  const int32_t width = x1 - x0 + 1;
  for (int32_t n = y1 - y0; n >= 0; --n, p += stride, c += stride) {
    Lanes f0 = r0, f1 = r1, f2 = r2, f3 = r3;
    for (int32_t x = 0; x < width; x += 4) {
      const Lanes out = ((f0 | f1 | f2 | f3) < 0) | (lanes >= width - x);
      put(p + x, out, paint);
      put(c + x, out, mark);
      f0 += a0;
      f1 += a1;
      f2 += a2;
      f3 += a3;
    }
    r0 += d0;
    r1 += d1;
    r2 += d2;
    r3 += d3;
  }
}

// The low 32 bits of the lanes' products.
inline __m128i MulLow(__m128i a, __m128i b) { return __m128i(Lanes(a) * Lanes(b)); }

// Where the groups of four pixels covering x0..x1 of a row start: at x0, or
// as far left as keeps the last group inside the row. The frame's width is
// a multiple of 4, so that always can be done, and the pixels added on the
// left lie left of every corner of the shape whose box starts at x0 (or x0
// is 0 and nothing moves), outside it. No group reaches into the next row,
// which may belong to another thread's band.
inline int32_t GroupStart(const Target& t, int32_t x0, int32_t x1) {
  return std::min(x0, t.w - ((x1 - x0 + 4) & ~3));
}

// The rows a drawing fills (all of the frame, or one thread's band), in
// lanes x, y, x, y: the first column and row, the last ones, and the
// frame's width in the lanes of x (for GroupStart; the lanes of y hold the
// largest value).
struct Clip {
  Lanes first, last, ends;
};
inline Clip ClipRows(const Target& t, int32_t top, int32_t bottom) {
  return {Lanes{0, top, 0, top}, Lanes{t.w - 1, bottom - 1, t.w - 1, bottom - 1},
          Lanes{t.w, INT32_MAX, t.w, INT32_MAX}};
}

inline Lanes Min(Lanes a, Lanes b) { return a < b ? a : b; }
inline Lanes Max(Lanes a, Lanes b) { return a > b ? a : b; }

// Fills a cell whose corners c0 c1 c2 c3 go round it (p0 p1 p3 p2), that is
// its triangles c0 c1 c2 and c0 c2 c3, with every corner within kNarrowLimit
// (so that every product below fits 32 bits), where it lies inside `clip`.
// `row` holds p0 and p1, `next` p2 and p3. A strictly convex quad is one
// pass over its four sides, which covers the same pixels as the two
// triangles under the tie rule. Under that rule no pixel of the rightmost
// column or the lowest row of a triangle is ever covered, so the box leaves
// them out.
__attribute__((always_inline)) inline void PaintCell(const Target& t, const Clip& clip,
                                                     const ProjectedPoint* row,
                                                     const ProjectedPoint* next, uint32_t colour,
                                                     uint32_t cell) {
  // lanes x, y, x, y: the box's lowest and highest corner coordinates
  const __m128 first = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
  const __m128 second = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(next)));
  const Lanes u = Lanes(_mm_castps_si128(first)), v = Lanes(_mm_castps_si128(second));
  Lanes low = Min(u, v), high = Max(u, v);
  low = Min(low, Lanes(_mm_shuffle_epi32(__m128i(low), _MM_SHUFFLE(1, 0, 3, 2))));
  high = Max(high, Lanes(_mm_shuffle_epi32(__m128i(high), _MM_SHUFFLE(1, 0, 3, 2))));
  const Lanes from = Max(low, clip.first), to = Min(high - 1, clip.last);
  if (_mm_movemask_ps(_mm_castsi128_ps(__m128i(from > to))) & 3) return;
  const int32_t x0 = from[0], y0 = from[1], x1 = to[0], y1 = to[1];
  // lane k: corner k, its side to corner k + 1, and the turn there from the
  // side before; every turn of one sign: strictly convex
  const __m128i cx = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(0, 2, 2, 0)));
  const __m128i cy = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(1, 3, 3, 1)));
  const __m128i dx = _mm_sub_epi32(_mm_shuffle_epi32(cx, _MM_SHUFFLE(0, 3, 2, 1)), cx);
  const __m128i dy = _mm_sub_epi32(_mm_shuffle_epi32(cy, _MM_SHUFFLE(0, 3, 2, 1)), cy);
  const __m128i dxBefore = _mm_shuffle_epi32(dx, _MM_SHUFFLE(2, 1, 0, 3));
  const __m128i dyBefore = _mm_shuffle_epi32(dy, _MM_SHUFFLE(2, 1, 0, 3));
  const __m128i turn = _mm_sub_epi32(MulLow(dxBefore, dy), MulLow(dx, dyBefore));
  const __m128i zero = _mm_setzero_si128();
  const __m128i turnsLeft = _mm_cmpgt_epi32(turn, zero);
  const int positive = _mm_movemask_ps(_mm_castsi128_ps(turnsLeft));
  const int negative = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(turn, zero)));
  if (positive == 15 || negative == 15) {
    // MakeEdge of each side (a = -dy, b = dx); a negative quad's sides run
    // the other way, which negates each edge and swaps its tie rule
    const Lanes n = Lanes(turnsLeft);
    const Lanes a = (Lanes(dy) ^ n) - n, b = n - (Lanes(dx) ^ n);
    // GroupStart, in the lanes of x (the lanes of y stay)
    const Lanes start = Min(from, clip.ends - ((to - from + 4) & ~3));
    const int32_t x = start[0];
    const Lanes f = a * (Lanes(_mm_shuffle_epi32(__m128i(start), 0x00)) - Lanes(cx)) +
                    b * (Lanes(_mm_shuffle_epi32(__m128i(start), 0x55)) - Lanes(cy));
    // f where the edge is top or left (a > 0, or a = 0 and b > 0), f - 1
    // elsewhere: with |a|, |b| below 2^15 that is the sign of a 2^16 + b
    typedef uint32_t Unsigned __attribute__((vector_size(16)));
    const Lanes order = Lanes(Unsigned(a) << 16) + b;
    Cover(t, {__m128i(f + ((order - 1) >> 31)), __m128i(a), __m128i(b)}, x, x1, y0, y1, colour,
          cell);
    return;
  }
  const ProjectedPoint c[4] = {row[0], row[1], next[1], next[0]};
  for (int half = 0; half < 2; ++half) {
    ProjectedPoint a = c[0], b = c[1 + half], d = c[2 + half];
    int32_t area = (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
    if (area == 0) continue;
    if (area < 0) std::swap(b, d);
    int32_t tx0 = std::max(std::min({a.x, b.x, d.x}), x0);
    int32_t tx1 = std::min(std::max({a.x, b.x, d.x}) - 1, x1);
    int32_t ty0 = std::max(std::min({a.y, b.y, d.y}), y0);
    int32_t ty1 = std::min(std::max({a.y, b.y, d.y}) - 1, y1);
    if (tx0 > tx1 || ty0 > ty1) continue;
    tx0 = GroupStart(t, tx0, tx1);
    const Edge<int32_t> e[3] = {MakeEdge<int32_t>(b, d, tx0, ty0),
                                MakeEdge<int32_t>(d, a, tx0, ty0),
                                MakeEdge<int32_t>(a, b, tx0, ty0)};
    // the fourth edge is 0 everywhere: inside
    Cover(t,
          {_mm_setr_epi32(e[0].start, e[1].start, e[2].start, 0),
           _mm_setr_epi32(e[0].a, e[1].a, e[2].a, 0), _mm_setr_epi32(e[0].b, e[1].b, e[2].b, 0)},
          tx0, tx1, ty0, ty1, colour, cell);
  }
}

// 1 / depth of cell k0's surface at pixel (x, y) as the depth-buffered fill
// stores it (the nearer triangle where both cover the pixel), 0 where the
// cell does not cover the pixel.
float CellDepthAt(const ProjectedPoint* p, const float* w, size_t k0, size_t pg, int32_t x,
                  int32_t y) {
  const size_t k[4] = {k0, k0 + 1, k0 + pg + 1, k0 + pg};
  float best = 0.0f;
  for (int half = 0; half < 2; ++half) {
    size_t ka = k[0], kb = k[1 + half], kc = k[2 + half];
    ProjectedPoint a = p[ka], b = p[kb], c = p[kc];
    float wa = w[ka], wb = w[kb], wc = w[kc];
    const int64_t area = TurnCounterClockwise(a, &b, &c, &wb, &wc);
    if (area == 0) continue;
    if ((MakeEdge<int64_t>(b, c, x, y).start | MakeEdge<int64_t>(c, a, x, y).start |
         MakeEdge<int64_t>(a, b, x, y).start) < 0)
      continue;
    best = std::max(best, MakeDepthPlane(a, b, c, wa, wb, wc, area).At(a, wa, x, y));
  }
  return best;
}

// A segment with both ends inside the frame, in one colour: the pixels of
// StepLine, stepped by address.
void WireSegment(const Target& t, ProjectedPoint a, ProjectedPoint b, uint32_t colour) {
  int32_t dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  ptrdiff_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? t.w : -ptrdiff_t{t.w};
  uint32_t* q = t.pixels + ptrdiff_t{a.y} * t.w + a.x;
  int32_t err = dx - dy;
  for (int32_t k = std::max(dx, dy); k >= 0; --k) {
    *q = colour;
    int32_t e2 = 2 * err;
    bool across = e2 > -dy, down = e2 < dx;  // without branches: the pattern is irregular
    err += (across ? -dy : 0) + (down ? dx : 0);
    q += (across ? sx : 0) + (down ? sy : 0);
  }
}

}  // namespace

// The cell loop is made for AVX2 (three-operand forms: fewer register
// copies) and SSE4.1 beside the baseline, chosen when the program is loaded;
// not under ThreadSanitizer, which cannot run that choice so early.
#if defined(__SANITIZE_THREAD__)
#define QURVE_SSE41_CLONES
#else
#define QURVE_SSE41_CLONES __attribute__((target_clones("avx2", "sse4.1", "default")))
#endif

QURVE_SSE41_CLONES void PaintCells(const Painter& pt, int32_t top, int32_t bottom) {
  const ChartScene& s = *pt.scene;
  const ProjectedPoint* p = s.projected;
  const int32_t pg = s.pgran, rows = s.qgran - 1, cols = pg - 1;
  const Clip clip = ClipRows(pt.t, top, bottom);
  const CellOrder& o = pt.order;
  // a band of rows: the segments' pixels in its rows only, each as the
  // whole segment has it
  const bool band = top > 0 || bottom < pt.t.h;
  auto inBand = [&](int32_t, int32_t y, size_t i, float) {
    if (y >= top && y < bottom) pt.t.pixels[i] = pt.wire;
  };
  auto segment = [&](size_t a, size_t b) __attribute__((always_inline)) {
    if (pt.inside || (uint32_t(p[a].x) < uint32_t(pt.t.w) && uint32_t(p[a].y) < uint32_t(pt.t.h) &&
                      uint32_t(p[b].x) < uint32_t(pt.t.w) && uint32_t(p[b].y) < uint32_t(pt.t.h))) {
      if (band) {
        const int32_t y0 = std::min(p[a].y, p[b].y), y1 = std::max(p[a].y, p[b].y);
        if (y1 < top || y0 >= bottom) return;
        if (y0 < top || y1 >= bottom) {
          StepLine<false>(pt.t, p[a].x, p[a].y, p[b].x, p[b].y, 0.0f, 0.0f, inBand);
          return;
        }
      }
      if (!pt.shortSegments->Draw(pt.t, p[a], p[b], pt.wire))
        WireSegment(pt.t, p[a], p[b], pt.wire);
    } else {
      WalkLine<false>(pt.t, p[a], 0.0f, p[b], 0.0f, inBand);
    }
  };
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t j = o.rowSeq[r];
    const ProjectedPoint* row = p + size_t(j) * pg;
    const uint32_t first = uint32_t(size_t(j) * pg);  // the number of the row's first cell
    if (!pt.outlines) {
      const uint32_t* rowColours = pt.colours + size_t(j) * cols;
      for (int32_t c = 0; c < cols; ++c) {
        const int32_t i = o.colSeq[c];
        PaintCell(pt.t, clip, row + i, row + pg + i, rowColours[i], first + uint32_t(i));
      }
      continue;
    }
    for (int32_t c = 0; c < cols; ++c) {
      const int32_t i = o.colSeq[c];
      const size_t k0 = size_t(first) + i, k1 = k0 + 1, k2 = k0 + pg, k3 = k2 + 1;
      PaintCell(pt.t, clip, p + k0, p + k2, pt.fill, uint32_t(k0));
      if (j == 0 || o.rowPos[j - 1] < r) segment(k0, k1);
      if (j + 1 == rows || o.rowPos[j + 1] < r) segment(k2, k3);
      if (i == 0 || o.colPos[i - 1] < c) segment(k0, k2);
      if (i + 1 == cols || o.colPos[i + 1] < c) segment(k1, k3);
    }
  }
}

void PaintSceneLines(const Painter& pt, const ViewTrig& trig, uint32_t colour, int32_t top,
                     int32_t bottom) {
  const ChartScene& s = *pt.scene;
  const uint32_t pg = uint32_t(s.pgran), cells = pg * uint32_t(s.qgran - 1);
  // whether the cell drawn at pixel i hides a line point of 1 / depth lw
  auto hidden = [&](size_t i, int32_t x, int32_t y, float lw) {
    uint32_t k = pt.t.cells[i];
    if (k >= cells || k % pg == pg - 1) return false;
    // the surface's depth as stored lies behind its corners' nearest
    const float* w = pt.w;
    if (lw >= std::max({w[k], w[k + 1], w[k + pg], w[k + pg + 1]})) return false;
    return lw < CellDepthAt(s.projected, w, k, pg, x, y);
  };
  ForEachSceneLine(s, trig, [&](DepthPoint a, DepthPoint b) {
    bool test = a.w > 0 && b.w > 0;
    WalkLine<true>(pt.t, a, b, [&](int32_t x, int32_t y, size_t i, float w) {
      if (y < top || y >= bottom) return;  // another thread's band
      if (pt.outlines && pt.t.pixels[i] == pt.wire) return;
      if (!test || !hidden(i, x, y, w)) pt.t.pixels[i] = colour;
    });
  });
}

}  // namespace qurve::styled
