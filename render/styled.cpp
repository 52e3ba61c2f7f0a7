#include "render/styled.h"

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
// its depth (pushed back by `bias` so that lines on the surface stay
// visible) and, with kColour, its colour. 1 / depth is affine in screen
// coordinates over a plane, so it is interpolated linearly.
template <bool kColour>
void FillTriangle(const Target& t, ProjectedPoint a, ProjectedPoint b, ProjectedPoint c, float wa,
                  float wb, float wc, uint32_t colour) {
  int64_t area =
      (int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) - (int64_t{c.x} - a.x) * (int64_t{b.y} - a.y);
  if (area == 0) return;
  if (area < 0) {
    std::swap(b, c);
    std::swap(wb, wc);
    area = -area;
  }
  int32_t lowX = std::min({a.x, b.x, c.x}), highX = std::max({a.x, b.x, c.x});
  int32_t lowY = std::min({a.y, b.y, c.y}), highY = std::max({a.y, b.y, c.y});
  int32_t x0 = std::max(lowX, 0), x1 = std::min(highX, t.w - 1);
  int32_t y0 = std::max(lowY, 0), y1 = std::min(highY, t.h - 1);
  if (x0 > x1 || y0 > y1) return;
  float inv = 1.0f / static_cast<float>(area);
  float dwdx = ((wb - wa) * float(c.y - a.y) - (wc - wa) * float(b.y - a.y)) * inv;
  float dwdy = ((wc - wa) * float(b.x - a.x) - (wb - wa) * float(c.x - a.x)) * inv;
  float bias = 1.5f * (std::fabs(dwdx) + std::fabs(dwdy)) + 1e-4f * std::max({wa, wb, wc});
  float wRow = wa + dwdx * float(x0 - a.x) + dwdy * float(y0 - a.y) - bias;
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

// Steps from (x, y) to (xe, ye), both inside the frame, telling `visit`
// for each pixel whether it shows: with `test`, where the depth there is not
// nearer than the line's.
template <class Visit>
void StepDepthLine(const Target& t, int32_t x, int32_t y, int32_t xe, int32_t ye, float w0,
                   float w1, bool test, Visit&& visit) {
  int32_t dx = std::abs(xe - x), dy = std::abs(ye - y), sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
  int32_t n = std::max(dx, dy);
  float w = w0, dw = n ? (w1 - w0) / float(n) : 0.0f;
  int32_t err = dx - dy;
  for (int32_t k = 0; k <= n; ++k) {
    size_t i = size_t(y) * size_t(t.w) + size_t(x);
    visit(x, y, i, !test || w >= t.depth[i]);
    int32_t e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
    w += dw;
  }
}

// Walks the pixels of a segment clipped to the frame, telling `visit` for
// each whether it shows: where nothing nearer was drawn (a depth of 0 at
// either end shows every pixel). The raster and the vector pictures both
// walk segments here, so they agree on what a line hides.
template <class Visit>
void WalkDepthLine(const Target& t, DepthPoint p, DepthPoint q, Visit&& visit) {
  bool test = p.w > 0 && q.w > 0;
  // Whole-numbered ends inside the frame (nearly every segment of a wire
  // net) need neither clipping nor rounding: the same pixels, sooner.
  auto inside = [&](const DepthPoint& d) {
    return d.x >= 0 && d.y >= 0 && d.x <= t.w - 1 && d.y <= t.h - 1 && d.x == int32_t(d.x) &&
           d.y == int32_t(d.y);
  };
  if (inside(p) && inside(q)) {
    StepDepthLine(t, int32_t(p.x), int32_t(p.y), int32_t(q.x), int32_t(q.y), p.w, q.w, test, visit);
    return;
  }
  if (!ClipToFrame(&p, &q, t.w, t.h)) return;
  StepDepthLine(t, static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y)),
                static_cast<int32_t>(std::lround(q.x)), static_cast<int32_t>(std::lround(q.y)), p.w,
                q.w, test, visit);
}

// The same for a segment between two projected points: inside the frame (a
// wire net's segments nearly all are) it steps at once.
template <class Visit>
void WalkDepthLine(const Target& t, ProjectedPoint a, float wa, ProjectedPoint b, float wb,
                   Visit&& visit) {
  if (uint32_t(a.x) < uint32_t(t.w) && uint32_t(a.y) < uint32_t(t.h) &&
      uint32_t(b.x) < uint32_t(t.w) && uint32_t(b.y) < uint32_t(t.h)) {
    StepDepthLine(t, a.x, a.y, b.x, b.y, wa, wb, wa > 0 && wb > 0, visit);
    return;
  }
  WalkDepthLine(t, DepthPoint{double(a.x), double(a.y), wa},
                DepthPoint{double(b.x), double(b.y), wb}, visit);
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

  uint32_t CellColour(const Vertex& v00, const Vertex& v10, const Vertex& v01,
                      const Vertex& v11) const {
    float ax = float(v11.x - v00.x), ay = float(v11.y - v00.y), az = float(v11.z - v00.z);
    float bx = float(v01.x - v10.x), by = float(v01.y - v10.y), bz = float(v01.z - v10.z);
    float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    float nn = nx * nx + ny * ny + nz * nz;
    float cosine = nn > 0 ? std::fabs(nx * lx + ny * ly + nz * lz) / std::sqrt(nn) : 1.0f;
    // the light in 1/256: whole channels times it, rounded, in integers
    uint32_t light = uint32_t(64.0f + 192.0f * std::min(cosine, 1.0f) + 0.5f);
    int64_t zsum = int64_t{v00.z} + v10.z + v01.z + v11.z;
    uint32_t c = table->entry[MapIndex(map, range, static_cast<int32_t>(zsum / 4))];
    uint32_t r = (((c >> 16) & 0xFF) * light + 128) >> 8,
             g = (((c >> 8) & 0xFF) * light + 128) >> 8, b = ((c & 0xFF) * light + 128) >> 8;
    return 0xFF000000u | r << 16 | g << 8 | b;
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
  HeightRange range;
  ColourTable table;
  Shader shader;
};

// Projects the vertices with their depths into the frame's scratch and sets
// up the colouring. False without the memory for the depths.
bool BeginPass(const ChartScene& scene, const Viewport& viewport, const StyleOptions& options,
               const ChartColours& colours, Frame32* frame, Pass* pass) {
  uint32_t count = uint32_t(scene.pgran) * uint32_t(scene.qgran);
  if (!ResizeBlock(&frame->vertexDepthBlock, size_t{count} * sizeof(float))) return false;
  float* w = BlockData<float>(frame->vertexDepthBlock);
  pass->trig = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  ProjectVerticesWithDepth(pass->trig, scene.vertices, count, scene.projected, w);
  pass->w = w;
  pass->target = {frame->pixels, frame->depth, frame->width, frame->height};
  pass->range = SurfaceHeightRange(scene.vertices, count);
  pass->table = MakeColourTable(options.colourMap, colours.grid, colours.wire);
  // towards the viewer: the eye sits at depth -1.5 x scale on the view axis
  const ViewTrig& trig = pass->trig;
  float ca = trig.ca / 512.0f, sa = trig.sa / 512.0f, cb = trig.cb / 512.0f, sb = trig.sb / 512.0f;
  float len = std::sqrt(cb * cb + sb * sb);
  pass->shader = {&pass->table,   options.colourMap, pass->range,
                  -cb * sa / len, -cb * ca / len,    sb / len};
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
  size_t n = size_t(w) * size_t(height);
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
                     const ChartColours& colours, Frame32* frame) {
  if (!frame->pixels) return false;
  if (options.style == ViewStyle::kWireNet) return DrawWireStyle(scene, viewport, colours, frame);
  Pass pass;
  if (!BeginPass(scene, viewport, options, colours, frame, &pass)) return false;
  const Target& t = pass.target;
  size_t n = size_t(t.w) * t.h;
  std::fill(t.pixels, t.pixels + n, colours.background);
  std::memset(t.depth, 0, n * sizeof(float));
  bool shaded = options.style == ViewStyle::kShaded;
  FillCells(t, scene, pass.w, shaded ? &pass.shader : nullptr);
  DrawSceneLinesWithDepth(t, pass.trig, scene.scale, colours.grid);
  if (!shaded || options.wireOnTop) DrawVisibleWire(t, scene, pass.w, colours.wire);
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
  // The raster drawing leaves the depth of the cells in the frame, against
  // which the lines are walked as the raster picture walks them.
  if (!DrawStyledChart(scene, viewport, options, colours, frame)) return false;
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
