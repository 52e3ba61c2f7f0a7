#include "render/styled.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace qurve {

void ExpandIndices(const uint8_t* indices, size_t count, const ChartColours& colours,
                   uint32_t* out) {
  const uint32_t lut[3] = {colours.background, colours.grid, colours.wire};
  for (size_t i = 0; i < count; ++i) out[i] = lut[indices[i] < 3 ? indices[i] : 0];
}

namespace {

constexpr const char* kStyleNames[kViewStyleCount] = {"wire", "hidden", "shaded"};

// Cells and segments with a corner this far outside the frame are left out:
// they belong to points next to the eye, and keeping coordinates below 2^24
// keeps the edge functions' products far inside 64 bits.
constexpr int32_t kRasterLimit = 1 << 24;

inline bool Drawable(ProjectedPoint p) {
  return p.x > -kRasterLimit && p.x < kRasterLimit && p.y > -kRasterLimit && p.y < kRasterLimit;
}

struct Target {
  uint32_t* pixels;
  float* depth;
  int32_t w, h;
  uint32_t* cells = nullptr;  // painter's order: the cell drawn last at each pixel
};

// Pixels beyond width x height in each buffer: a fill of four pixels at a
// time may reach three past the last one.
constexpr size_t kFramePadding = 4;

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

// A segment in frame coordinates with 1 / depth at both ends.
struct DepthPoint {
  double x, y;
  float w;
};

// Clips the segment to the frame (Liang-Barsky); false when it misses.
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

// A segment whose pixels show only where nothing nearer was drawn. Lines
// leave the depth buffer as it is.
void DepthLine(const Target& t, DepthPoint p, DepthPoint q, uint32_t colour) {
  WalkDepthLine(t, p, q, [&](int32_t, int32_t, size_t i, bool shows) {
    if (shows) t.pixels[i] = colour;
  });
}

// Gathers the pixels that show of a run of segments into polylines: a
// visible stretch is kept as its end points, and a stretch that goes on
// into the next segment of the same polyline bends there.
class VisibleRuns {
 public:
  VisibleRuns(uint32_t colour, std::vector<ChartShape>* out) : colour_(colour), out_(out) {}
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
    out_->push_back({colour_, false, std::move(run_)});
    run_.clear();
  }

 private:
  uint32_t colour_;
  std::vector<ChartShape>* out_;
  std::vector<ProjectedPoint> run_;
};

// The lit colour of a cell: the map's colour for the cell's mean height,
// times 0.25 + 0.75 |cos| of the angle between the cell's normal and the
// direction towards the viewer (both sides of the surface are lit alike).
struct Shader {
  const ColourTable* table;
  ColourMap map;
  HeightRange range;
  float lx, ly, lz;  // unit vector towards the viewer
  // MapIndex(z) is near (z - base) x step + 0.5
  double base = 0, step = 0;

  void Prepare() {
    if (map == ColourMap::kDiverging) {
      double m = std::max(std::fabs(double(range.low)), std::fabs(double(range.high)));
      base = m > 0 ? -m : 0;
      step = m > 0 ? 255.0 / (2 * m) : 0;
    } else {
      double span = double(range.high) - range.low;
      base = range.low;
      step = span > 0 ? 255.0 / span : 0;
    }
    if (step == 0) base = -127.5;  // a flat map: the middle
  }

  // MapIndex without its division: the product decides unless it lies
  // within rounding of a step between two indices, where MapIndex does.
  int Index(int32_t z) const {
    double v = step == 0 ? 128.0 : (double(z) - base) * step + 0.5;
    if (!(v >= 0 && v < 256)) return MapIndex(map, range, z);
    int whole = static_cast<int>(v);  // v >= 0: the floor
    double rest = v - whole;
    if (rest < 1e-9 || rest > 1 - 1e-9) return MapIndex(map, range, z);
    return std::min(whole, 255);
  }

  static int32_t MeanHeight(const Vertex& v00, const Vertex& v10, const Vertex& v01,
                            const Vertex& v11) {
    return static_cast<int32_t>((int64_t{v00.z} + v10.z + v01.z + v11.z) / 4);
  }

  // The light in 1/256 (64..256) for a normal.
  uint32_t Light(float nx, float ny, float nz) const {
    float nn = nx * nx + ny * ny + nz * nz;
    float cosine = nn > 0 ? std::fabs(nx * lx + ny * ly + nz * lz) / std::sqrt(nn) : 1.0f;
    return uint32_t(64.0f + 192.0f * (cosine < 1.0f ? cosine : 1.0f) + 0.5f);
  }

  // Whole channels times the light, rounded, in integers.
  static uint32_t Lit(uint32_t c, uint32_t light) {
    uint32_t r = (((c >> 16) & 0xFF) * light + 128) >> 8,
             g = (((c >> 8) & 0xFF) * light + 128) >> 8, b = ((c & 0xFF) * light + 128) >> 8;
    return 0xFF000000u | r << 16 | g << 8 | b;
  }

  uint32_t CellColour(const Vertex& v00, const Vertex& v10, const Vertex& v01,
                      const Vertex& v11) const {
    float ax = float(v11.x - v00.x), ay = float(v11.y - v00.y), az = float(v11.z - v00.z);
    float bx = float(v01.x - v10.x), by = float(v01.y - v10.y), bz = float(v01.z - v10.z);
    float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    return Lit(table->entry[Index(MeanHeight(v00, v10, v01, v11))], Light(nx, ny, nz));
  }

  // CellColour of every cell of a pgran x qgran grid, row by row into
  // `out`, four cells at a time with the same operations on the same values.
  // `scratch` holds 6 x (pgran + 4) ints: two grid rows, an array per axis.
  void AllColours(const Vertex* v, int32_t pg, int32_t qg, int32_t* scratch, uint32_t* out) const {
    const size_t stride = size_t(pg) + 4;
    if (step == 0) {  // one colour: nothing to gain
      for (int32_t j = 0; j + 1 < qg; ++j)
        for (int32_t i = 0; i + 1 < pg; ++i) {
          const Vertex* c = v + size_t(j) * pg + i;
          *out++ = CellColour(c[0], c[1], c[pg], c[pg + 1]);
        }
      return;
    }
    auto unpack = [&](const Vertex* row, int32_t* to) {
      for (int32_t i = 0; i < pg; ++i) {
        to[i] = row[i].x;
        to[stride + i] = row[i].y;
        to[2 * stride + i] = row[i].z;
      }
      for (size_t i = size_t(pg); i < stride; ++i) to[i] = to[stride + i] = to[2 * stride + i] = 0;
    };
    int32_t *upper = scratch, *lower = scratch + 3 * stride;
    unpack(v, upper);
    const int32_t n = pg - 1;
    for (int32_t j = 0; j + 1 < qg; ++j, out += n) {
      unpack(v + size_t(j + 1) * pg, lower);
      for (int32_t i = 0; i < n; i += 4) FourColours(upper + i, lower + i, stride, out + i, n - i);
      std::swap(upper, lower);
    }
  }

  // Cells i..i + 3 from the coordinates of their upper and lower grid rows
  // (x, y, z arrays `stride` apart); the first `count` of them into out.
  void FourColours(const int32_t* upper, const int32_t* lower, size_t stride, uint32_t* out,
                   int32_t count) const {
    auto at = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // v00 = upper[i], v10 = upper[i + 1], v01 = lower[i], v11 = lower[i + 1]
    auto diagonals = [&](size_t axis, __m128* d0, __m128* d1) {
      const int32_t *u = upper + axis * stride, *l = lower + axis * stride;
      *d0 = _mm_cvtepi32_ps(_mm_sub_epi32(at(l + 1), at(u)));
      *d1 = _mm_cvtepi32_ps(_mm_sub_epi32(at(l), at(u + 1)));
    };
    __m128 ax, bx, ay, by, az, bz;
    diagonals(0, &ax, &bx);
    diagonals(1, &ay, &by);
    diagonals(2, &az, &bz);
    const __m128 nx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
    const __m128 ny = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
    const __m128 nz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
    // Light()
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 nn =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz));
    const __m128 dot =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(lx)), _mm_mul_ps(ny, _mm_set1_ps(ly))),
                   _mm_mul_ps(nz, _mm_set1_ps(lz)));
    const __m128 lit = _mm_cmpgt_ps(nn, zero);
    const __m128 magnitude = _mm_and_ps(dot, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 q = _mm_div_ps(magnitude, _mm_sqrt_ps(_mm_or_ps(nn, _mm_andnot_ps(lit, one))));
    const __m128 cosine = _mm_or_ps(_mm_and_ps(lit, q), _mm_andnot_ps(lit, one));
    const __m128i light = _mm_cvttps_epi32(_mm_add_ps(
        _mm_add_ps(_mm_set1_ps(64.0f), _mm_mul_ps(_mm_set1_ps(192.0f), _mm_min_ps(cosine, one))),
        _mm_set1_ps(0.5f)));
    // MeanHeight() and Index(), two cells at a time in doubles (exact)
    const int32_t *zu = upper + 2 * stride, *zl = lower + 2 * stride;
    alignas(16) int32_t index[4];
    alignas(16) int32_t mean[4];
    for (int half = 0; half < 2; ++half) {
      auto pair = [&](const int32_t* p) {
        return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * half)));
      };
      __m128d sum =
          _mm_add_pd(_mm_add_pd(_mm_add_pd(pair(zu), pair(zu + 1)), pair(zl)), pair(zl + 1));
      __m128i m = _mm_cvttpd_epi32(_mm_mul_pd(sum, _mm_set1_pd(0.25)));
      __m128d value = _mm_add_pd(
          _mm_mul_pd(_mm_sub_pd(_mm_cvtepi32_pd(m), _mm_set1_pd(base)), _mm_set1_pd(step)),
          _mm_set1_pd(0.5));
      __m128i whole = _mm_cvttpd_epi32(value);
      __m128d rest = _mm_sub_pd(value, _mm_cvtepi32_pd(whole));
      // where the product may not decide, MapIndex does
      __m128d unsure = _mm_or_pd(
          _mm_or_pd(_mm_cmpnge_pd(value, _mm_setzero_pd()), _mm_cmpnlt_pd(value, _mm_set1_pd(256))),
          _mm_or_pd(_mm_cmplt_pd(rest, _mm_set1_pd(1e-9)),
                    _mm_cmpgt_pd(rest, _mm_set1_pd(1 - 1e-9))));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(index + 2 * half), whole);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(mean + 2 * half), m);
      int flags = _mm_movemask_pd(unsure);
      for (int k = 0; k < 2; ++k)
        if (flags & (1 << k)) index[2 * half + k] = MapIndex(map, range, mean[2 * half + k]);
    }
    // Lit(): each channel times the light, rounded, in 16 bits
    const __m128i colour =
        _mm_setr_epi32(int32_t(table->entry[index[0]]), int32_t(table->entry[index[1]]),
                       int32_t(table->entry[index[2]]), int32_t(table->entry[index[3]]));
    const __m128i light16 = _mm_packs_epi32(light, light);
    const __m128i pairs = _mm_unpacklo_epi16(light16, light16);
    const __m128i zeroI = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    auto scaled = [&](__m128i channels, __m128i factor) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channels, factor), half), 8);
    };
    __m128i lo = scaled(_mm_unpacklo_epi8(colour, zeroI), _mm_unpacklo_epi32(pairs, pairs));
    __m128i hi = scaled(_mm_unpackhi_epi8(colour, zeroI), _mm_unpackhi_epi32(pairs, pairs));
    __m128i result = _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(int32_t(0xFF000000u)));
    if (count >= 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    } else {
      alignas(16) uint32_t four[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(four), result);
      for (int32_t k = 0; k < count; ++k) out[k] = four[k];
    }
  }
};

// Every cell as two triangles (p0 p1 p3 and p0 p3 p2 of its corners p0 =
// (i, j), p1 = (i + 1, j), p2 = (i, j + 1), p3 = (i + 1, j + 1)). Cells with
// a corner at or behind the eye are left out. colour 0: depth only.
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
        uint32_t colour = shader->CellColour(v[k0], v[k1], v[k2], v[k3]);
        FillTriangle<true>(t, p[k0], p[k1], p[k3], w[k0], w[k1], w[k3], colour);
        FillTriangle<true>(t, p[k0], p[k3], p[k2], w[k0], w[k3], w[k2], colour);
      } else {
        FillTriangle<false>(t, p[k0], p[k1], p[k3], w[k0], w[k1], w[k3], 0);
        FillTriangle<false>(t, p[k0], p[k3], p[k2], w[k0], w[k3], w[k2], 0);
      }
    }
  }
}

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

// The base grid and axes in table order, each as its two ends. A scene
// point's depth, in the vertices' units, is its d x scale / 4096 (the grid
// is seen from 48 units, the surface from 1.5 x scale); with a scale of 0 or
// less the grid is drawn over everything.
template <class Line>
void ForEachSceneLine(const ViewTrig& trig, int32_t scale, Line&& line) {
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

void DrawSceneLinesWithDepth(const Target& t, const ViewTrig& trig, int32_t scale,
                             uint32_t colour) {
  ForEachSceneLine(trig, scale, [&](DepthPoint a, DepthPoint b) { DepthLine(t, a, b, colour); });
}

void DrawColourBar(const Target& t, const PixelRect& bar, const ColourTable& table, ColourMap map,
                   HeightRange range, uint32_t outline) {
  if (bar.width <= 2 || bar.height <= 2) return;
  for (int32_t row = 0; row < bar.height; ++row) {
    int32_t y = bar.top + row;
    if (y < 0 || y >= t.h) continue;
    // the top row shows the highest value, the bottom row the lowest
    double f = bar.height > 1 ? 1.0 - double(row) / (bar.height - 1) : 0.5;
    int32_t z = static_cast<int32_t>(std::lround(range.low + f * (double(range.high) - range.low)));
    uint32_t c = table.entry[MapIndex(map, range, z)];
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
  if ((wire.width != frame->width || wire.height != frame->height) &&
      !ResizeFrame(&wire, frame->clientWidth, frame->height))
    return false;
  DrawChart(scene, viewport, &wire);
  ExpandIndices(wire.pixels, size_t(frame->width) * frame->height, colours, frame->pixels);
  return true;
}

// What a drawing in the hidden-lines or shaded style works from: the
// projected points with their depths, the frame, and the colours by height.
struct Pass {
  ViewTrig trig;
  const float* w;
  Target target;
  HeightRange range{};  // the colouring: shaded only
  ColourTable table{};
  Shader shader{};
};

// Where the part-th of `parts` nearly equal shares of n things begins (part
// = parts: n).
inline uint32_t ShareStart(uint32_t n, int part, int parts) {
  return uint32_t(uint64_t{n} * uint32_t(part) / uint32_t(parts));
}

// Projects the vertices with their depths into the frame's scratch and sets
// up the colouring. False without the memory for the depths.
bool BeginPass(const ChartScene& scene, const Viewport& viewport, const StyleOptions& options,
               const ChartColours& colours, Frame32* frame, Pass* pass,
               const DrawingThreads* threads = nullptr) {
  uint32_t count = uint32_t(scene.pgran) * uint32_t(scene.qgran);
  if (!ResizeBlock(&frame->vertexDepthBlock, size_t{count} * sizeof(float))) return false;
  float* w = BlockData<float>(frame->vertexDepthBlock);
  pass->trig = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  if (threads && threads->parts > 1) {
    const int parts = threads->parts;
    threads->run([&](int part) {
      if (part < 0 || part >= parts) return;
      const uint32_t from = ShareStart(count, part, parts), to = ShareStart(count, part + 1, parts);
      ProjectVerticesWithDepth(pass->trig, scene.vertices + from, to - from, scene.projected + from,
                               w + from);
    });
  } else {
    ProjectVerticesWithDepth(pass->trig, scene.vertices, count, scene.projected, w);
  }
  pass->w = w;
  pass->target = {frame->pixels, frame->depth, frame->width, frame->height};
  // hidden lines colour nothing by height
  if (options.style != ViewStyle::kShaded) return true;
  pass->range = SurfaceHeightRange(scene.vertices, count);
  pass->table = MakeColourTable(options.colourMap, colours.grid, colours.wire);
  // towards the viewer: the eye sits at depth -1.5 x scale on the view axis
  const ViewTrig& trig = pass->trig;
  float ca = trig.ca / 512.0f, sa = trig.sa / 512.0f, cb = trig.cb / 512.0f, sb = trig.sb / 512.0f;
  float len = std::sqrt(cb * cb + sb * sb);
  pass->shader = {&pass->table,   options.colourMap, pass->range,
                  -cb * sa / len, -cb * ca / len,    sb / len};
  pass->shader.Prepare();
  return true;
}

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

// The order of the cells: rows of cells (by seq over q) and columns of cells.
struct CellOrder {
  const int32_t *rowSeq, *rowPos, *colSeq, *colPos;
};

// Sets n pixels to one colour, four at a time.
void FillPixels(uint32_t* p, size_t n, uint32_t colour) {
  const __m128i c = _mm_set1_epi32(int32_t(colour));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), c);
  for (; i < n; ++i) p[i] = colour;
}

// Four 32-bit lanes for the compiler's own vector operations, which it
// turns into the best instructions of the processor a clone is made for.
typedef int32_t Lanes __attribute__((vector_size(16)));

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

// The cell loop is made for AVX2 (three-operand forms: fewer register
// copies) and SSE4.1 beside the baseline, chosen when the program is loaded;
// not under ThreadSanitizer, which cannot run that choice so early.
#if defined(__SANITIZE_THREAD__)
#define QURVE_SSE41_CLONES
#else
#define QURVE_SSE41_CLONES __attribute__((target_clones("avx2", "sse4.1", "default")))
#endif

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

// The pixels of every short segment, as address offsets from its start in
// a frame of a given row length: the wire of a fine grid is nearly all
// segments of a few pixels, whose StepLine pattern depends only on (dx, dy).
struct ShortSegments {
  static constexpr int32_t kReach = 7;  // |dx|, |dy| up to this
  static constexpr int32_t kSide = 2 * kReach + 1;
  static constexpr int32_t kMost = kReach + 1;  // pixels of one segment
  int32_t offsets[kSide * kSide][kMost];

  void Prepare(const Target& t) {
    for (int32_t dy = -kReach; dy <= kReach; ++dy)
      for (int32_t dx = -kReach; dx <= kReach; ++dx) {
        int32_t* o = offsets[(dy + kReach) * kSide + dx + kReach];
        int32_t n = 0;
        // StepLine from (kReach, kReach) in a frame of this row length
        StepLine<false>(t, kReach, kReach, kReach + dx, kReach + dy, 0.0f, 0.0f,
                        [&](int32_t x, int32_t y, size_t, float) {
                          o[n++] = (y - kReach) * t.w + (x - kReach);
                        });
        // the rest repeat the first pixel, so that every segment is drawn
        // by the same eight stores
        while (n < kMost) o[n++] = 0;
      }
  }
  // False when the segment is not short.
  bool Draw(const Target& t, ProjectedPoint a, ProjectedPoint b, uint32_t colour) const {
    int32_t dx = b.x - a.x, dy = b.y - a.y;
    if (uint32_t(dx + kReach) >= uint32_t(kSide) || uint32_t(dy + kReach) >= uint32_t(kSide))
      return false;
    const int32_t* o = offsets[(dy + kReach) * kSide + dx + kReach];
    uint32_t* q = t.pixels + ptrdiff_t{a.y} * t.w + a.x;
    for (int32_t k = 0; k < kMost; ++k) q[o[k]] = colour;
    return true;
  }
};

// Everything drawn in painter's order comes from this: the frame, the order,
// what a cell is filled with and whether its outline is drawn.
struct Painter {
  Target t;
  const ChartScene* scene;
  const float* w;
  CellOrder order;
  const uint32_t* colours;  // per cell, row by row (without outlines)
  uint32_t fill;            // every cell's colour with outlines
  uint32_t wire;
  bool outlines;  // hidden lines: each cell's wire after its fill
  const ShortSegments* shortSegments;
  bool inside;  // every vertex lies inside the frame
};

// Draws the cells far to near into the rows top..bottom - 1 of the frame.
// With outlines, every wire segment is drawn right after the later of its
// two cells (or its only one), in the wire net's direction, so that later,
// nearer cells cover what they hide.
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

// The base grid and axes over cells drawn in painter's order, in the rows
// top..bottom - 1: a pixel shows where the line is not behind the cell drawn
// there, judged as the depth buffer judges it; a wire pixel stays (the wire
// is drawn over the grid).
// The cell marks need no clearing: a mark names the cell drawn last there
// exactly when that cell covers the pixel in this drawing.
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
  ForEachSceneLine(trig, s.scale, [&](DepthPoint a, DepthPoint b) {
    bool test = a.w > 0 && b.w > 0;
    WalkLine<true>(pt.t, a, b, [&](int32_t x, int32_t y, size_t i, float w) {
      if (y < top || y >= bottom) return;  // another thread's band
      if (pt.outlines && pt.t.pixels[i] == pt.wire) return;
      if (!test || !hidden(i, x, y, w)) pt.t.pixels[i] = colour;
    });
  });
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

// Draws the hidden-lines or shaded picture in painter's order when the grid
// allows it: a height field with every vertex in front of the eye and within
// kNarrowLimit of the origin, and not the shaded style with the wire on top
// (whose wire and grid would have to be told apart from the cells' colours)
// nor hidden lines whose wire has the background's colour. Clears the frame
// first. The work is shared among `threads`: the shaded cells' colours by
// rows of cells, then the clearing, the cells with their wire and the base
// grid by bands of frame rows, split where the surface lies. False, nothing
// drawn, otherwise or without memory.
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
  const int parts = threads && threads->parts > 1 ? threads->parts : 1;

  size_t cellBytes = (size_t(frame->width) * frame->height + kFramePadding) * sizeof(uint32_t);
  if (frame->cellBlock.size != cellBytes) {
    if (!ResizeBlock(&frame->cellBlock, cellBytes)) return false;
    std::memset(frame->cellBlock.data, 0xFF, cellBytes);
  }
  // the order, then for the shaded style the cells' colours and, for each
  // thread, the coordinates of two grid rows
  const size_t cols = size_t(s.pgran) - 1, cells = cols * size_t(s.qgran - 1);
  const size_t scratch = 6 * (size_t(s.pgran) + 4);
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
    if (part < 0 || part >= parts) return;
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
        pass.shader.AllColours(v + size_t(j0) * s.pgran, s.pgran, j1 - j0 + 1,
                               reinterpret_cast<int32_t*>(colours + cells) + part * scratch,
                               colours + size_t(j0) * cols);
    }
    // the padding after the last row: the last part only (an earlier band
    // may end at the last row when the later ones are empty)
    const size_t end = part == parts - 1 ? w * size_t(h) + kFramePadding : w * size_t(bottom);
    FillPixels(pt.t.pixels + w * size_t(top), end - w * size_t(top), chart.background);
  };
  if (parts > 1) {
    threads->run([&](int part) { work(part, false); });
    threads->run([&](int part) { work(part, true); });
  } else {
    work(0, false);
    work(0, true);
  }
  return true;
}

// The wire net as DrawChart draws it: the scene lines, then one polyline per
// row and one per column, every point as projected.
void WireNetShapes(const ChartScene& scene, const Viewport& viewport, const ChartColours& colours,
                   std::vector<ChartShape>* out) {
  uint32_t count = uint32_t(scene.pgran) * uint32_t(scene.qgran);
  ViewTrig trig = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  ProjectVertices(trig, scene.vertices, count, scene.projected);
  const ProjectedPoint* p = scene.projected;
  out->reserve(kSceneLineCount + scene.pgran + scene.qgran);
  for (const auto& line : SceneLines)
    out->push_back({colours.grid,
                    false,
                    {ProjectScenePoint(trig, line[0][0], line[0][1]),
                     ProjectScenePoint(trig, line[1][0], line[1][1])}});
  for (int32_t j = 0; j < scene.qgran; ++j) {
    const ProjectedPoint* row = p + ptrdiff_t{j} * scene.pgran;
    out->push_back({colours.wire, false, {row, row + scene.pgran}});
  }
  for (int32_t i = 0; i < scene.pgran; ++i) {
    ChartShape column{colours.wire, false, {}};
    column.points.reserve(size_t(scene.qgran));
    for (int32_t j = 0; j < scene.qgran; ++j)
      column.points.push_back(p[size_t(j) * scene.pgran + i]);
    out->push_back(std::move(column));
  }
}

// The cells as quads in their lit colours, the farthest first (by the mean
// of their corners' 1 / depth), so that painting them in order hides what
// lies behind as the depth buffer does, but for cells that pierce each other.
void CellShapes(const ChartScene& s, const Pass& pass, std::vector<ChartShape>* out) {
  const ProjectedPoint* p = s.projected;
  const float* w = pass.w;
  const size_t pg = size_t(s.pgran);
  struct Cell {
    float w;
    uint32_t k0;
  };
  std::vector<Cell> cells;
  for (size_t j = 0; j + 1 < size_t(s.qgran); ++j) {
    for (size_t i = 0; i + 1 < pg; ++i) {
      size_t k0 = j * pg + i, k1 = k0 + 1, k2 = k0 + pg, k3 = k2 + 1;
      if (!(w[k0] > 0 && w[k1] > 0 && w[k2] > 0 && w[k3] > 0)) continue;
      if (!(Drawable(p[k0]) && Drawable(p[k1]) && Drawable(p[k2]) && Drawable(p[k3]))) continue;
      cells.push_back({w[k0] + w[k1] + w[k2] + w[k3], uint32_t(k0)});
    }
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Cell& a, const Cell& b) { return a.w < b.w; });
  out->reserve(out->size() + cells.size());
  const Vertex* v = s.vertices;
  for (const Cell& c : cells) {
    size_t k0 = c.k0, k1 = k0 + 1, k2 = k0 + pg, k3 = k2 + 1;
    out->push_back(
        {pass.shader.CellColour(v[k0], v[k1], v[k2], v[k3]), true, {p[k0], p[k1], p[k3], p[k2]}});
  }
}

// The colour bar as one band per run of rows of one colour, and its outline.
void ColourBarShapes(const PixelRect& bar, const ColourTable& table, ColourMap map,
                     HeightRange range, uint32_t outline, std::vector<ChartShape>* out) {
  if (bar.width <= 2 || bar.height <= 2) return;
  int32_t left = bar.left + 1, right = bar.left + bar.width - 2;
  auto colourOf = [&](int32_t row) {
    double f = 1.0 - double(row) / (bar.height - 1);
    int32_t z = static_cast<int32_t>(std::lround(range.low + f * (double(range.high) - range.low)));
    return table.entry[MapIndex(map, range, z)];
  };
  for (int32_t row = 1; row < bar.height - 1;) {
    uint32_t c = colourOf(row);
    int32_t last = row;
    while (last + 1 < bar.height - 1 && colourOf(last + 1) == c) ++last;
    // rows top..bottom as an area whose edges meet the next band's exactly
    int32_t top = bar.top + row, bottom = bar.top + last + 1;
    out->push_back({c, true, {{left, top}, {right + 1, top}, {right + 1, bottom}, {left, bottom}}});
    row = last + 1;
  }
  int32_t x0 = bar.left, x1 = bar.left + bar.width - 1, y0 = bar.top, y1 = bar.top + bar.height - 1;
  out->push_back({outline, false, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}});
}

}  // namespace

const char* ViewStyleName(ViewStyle style) { return kStyleNames[static_cast<int>(style)]; }

bool ViewStyleFromName(const char* name, ViewStyle* style) {
  for (int i = 0; i < kViewStyleCount; ++i) {
    if (std::strcmp(name, kStyleNames[i]) == 0) {
      *style = static_cast<ViewStyle>(i);
      return true;
    }
  }
  return false;
}

bool ResizeFrame32(Frame32* frame, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  int32_t w = RoundedFrameWidth(width);
  size_t n = size_t(w) * size_t(height) + kFramePadding;
  Block pixels = frame->pixelBlock, depth = frame->depthBlock;
  if (!ResizeBlock(&pixels, n * sizeof(uint32_t))) return false;
  frame->pixelBlock = pixels;
  if (!ResizeBlock(&depth, n * sizeof(float))) return false;
  frame->depthBlock = depth;
  frame->pixels = BlockData<uint32_t>(pixels);
  frame->depth = BlockData<float>(depth);
  frame->width = w;
  frame->height = height;
  frame->clientWidth = width;
  return true;
}

void FreeFrame32(Frame32* frame) {
  FreeBlock(&frame->pixelBlock);
  FreeBlock(&frame->depthBlock);
  FreeBlock(&frame->vertexDepthBlock);
  FreeBlock(&frame->cellBlock);
  FreeBlock(&frame->orderBlock);
  FreeFrame(&frame->wireFrame);
  frame->pixels = nullptr;
  frame->depth = nullptr;
  frame->width = frame->height = frame->clientWidth = 0;
}

HeightRange SurfaceHeightRange(const Vertex* vertices, uint32_t count) {
  if (count == 0) return {0, 0};
  HeightRange r{vertices[0].z, vertices[0].z};
  for (uint32_t i = 1; i < count; ++i) {
    r.low = std::min(r.low, vertices[i].z);
    r.high = std::max(r.high, vertices[i].z);
  }
  return r;
}

int MapIndex(ColourMap map, HeightRange range, int32_t z) {
  double f;
  if (map == ColourMap::kDiverging) {
    double m = std::max(std::fabs(double(range.low)), std::fabs(double(range.high)));
    f = m > 0 ? 0.5 + double(z) / (2 * m) : 0.5;
  } else {
    double span = double(range.high) - range.low;
    f = span > 0 ? (double(z) - range.low) / span : 0.5;
  }
  return std::clamp(static_cast<int>(f * 255 + 0.5), 0, 255);
}

int32_t ColourBarReserve(double pixelRatio) {
  return static_cast<int32_t>(std::lround(96 * pixelRatio));
}

PixelRect ColourBarRect(int32_t clientWidth, int32_t height, double pixelRatio) {
  int32_t barWidth = static_cast<int32_t>(std::lround(16 * pixelRatio));
  int32_t left = clientWidth - ColourBarReserve(pixelRatio) + barWidth;
  int32_t top = height / 8, h = height - 2 * top;
  if (left < 0 || h < 8) return {0, 0, 0, 0};
  return {left, top, barWidth, h};
}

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
    std::memset(t.depth, 0, n * sizeof(float));
    FillCells(t, scene, pass.w, shaded ? &pass.shader : nullptr);
    DrawSceneLinesWithDepth(t, pass.trig, scene.scale, colours.grid);
    if (!shaded || options.wireOnTop) DrawVisibleWire(t, scene, pass.w, colours.wire);
  }
  if (shaded && options.colourBar)
    DrawColourBar(t, ColourBarRect(frame->clientWidth, frame->height, options.pixelRatio),
                  pass.table, options.colourMap, pass.range, colours.grid);
  return true;
}

bool StyledChartShapes(const ChartScene& scene, const Viewport& viewport,
                       const StyleOptions& options, const ChartColours& colours, Frame32* frame,
                       std::vector<ChartShape>* shapes) {
  shapes->clear();
  if (options.style == ViewStyle::kWireNet) {
    WireNetShapes(scene, viewport, colours, shapes);
    return true;
  }
  // The raster drawing with the depth buffer leaves the depth of the cells
  // in the frame, against which the lines are walked as the raster picture
  // walks them.
  StyleOptions raster = options;
  raster.depthBuffer = true;
  if (!DrawStyledChart(scene, viewport, raster, colours, frame)) return false;
  Pass pass;
  if (!BeginPass(scene, viewport, options, colours, frame, &pass)) return false;
  bool shaded = options.style == ViewStyle::kShaded;
  if (shaded) CellShapes(scene, pass, shapes);
  {
    VisibleRuns grid(colours.grid, shapes);
    ForEachSceneLine(pass.trig, scene.scale, [&](DepthPoint a, DepthPoint b) {
      grid.Segment(pass.target, a, b);
      grid.Close();
    });
  }
  if (!shaded || options.wireOnTop) {
    VisibleRuns wire(colours.wire, shapes);
    ForEachWireSegment(
        scene, pass.w,
        [&](ProjectedPoint a, float wa, ProjectedPoint b, float wb) {
          wire.Segment(pass.target, a, wa, b, wb);
        },
        [&] { wire.Close(); });
  }
  if (shaded && options.colourBar)
    ColourBarShapes(ColourBarRect(frame->clientWidth, frame->height, options.pixelRatio),
                    pass.table, options.colourMap, pass.range, colours.grid, shapes);
  return true;
}

}  // namespace qurve
