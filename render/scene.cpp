#include "render/scene.h"

#include <algorithm>
#include <cmath>

#include "config/settings.h"
#include "runtime/fpu.h"
#include "runtime/slots.h"

namespace qurve {

const int32_t SceneLines[kSceneLineCount][2][2] = {
    // grid lines along the first axis; the middle line is the x axis below
    {{-16, -16}, {16, -16}},
    {{-16, -12}, {16, -12}},
    {{-16, -8}, {16, -8}},
    {{-16, -4}, {16, -4}},
    {{-16, 16}, {16, 16}},
    {{-16, 12}, {16, 12}},
    {{-16, 8}, {16, 8}},
    {{-16, 4}, {16, 4}},
    // grid lines along the second axis
    {{-16, -16}, {-16, 16}},
    {{-12, -16}, {-12, 16}},
    {{-8, -16}, {-8, 16}},
    {{-4, -16}, {-4, 16}},
    {{16, -16}, {16, 16}},
    {{12, -16}, {12, 16}},
    {{8, -16}, {8, 16}},
    {{4, -16}, {4, 16}},
    // the axes, four units beyond the grid, with two-stroke arrow heads
    {{-20, 0}, {20, 0}},
    {{0, -20}, {0, 20}},
    {{20, 0}, {19, 1}},
    {{20, 0}, {19, -1}},
    {{0, 20}, {1, 19}},
    {{0, 20}, {-1, 19}},
};

namespace {

// Projected coordinates are bounded to +-2^30: far beyond any frame, and
// within what the line drawer takes, even where the products of a huge
// vertex leave 32 bits.
constexpr int64_t kCoordinateLimit = int64_t{1} << 30;

inline int32_t Bound(int64_t v) {
  if (v > kCoordinateLimit) return static_cast<int32_t>(kCoordinateLimit);
  if (v < -kCoordinateLimit) return static_cast<int32_t>(-kCoordinateLimit);
  return static_cast<int32_t>(v);
}

// sin or cos of angle x pi / 512, times 512, rounded to nearest (ties to
// even). The angle is reduced modulo 1024 first, which is exact (a turn is
// 1024 units and 2^32 is a multiple of it), so that adding whole turns
// never changes a factor. The rounding mode is set here and restored; the
// volatile accesses keep the arithmetic between the two mode changes.
int32_t TrigTimes512(int32_t angle, bool sine) {
  fpu::ModeScope nearest(fpu::kControlNearest);
  volatile int32_t reduced = angle & 1023;
  long double a = fpu::Fild32(reduced) * ToLongDouble(constantTable[kPi]) / 512;
  volatile int32_t result = fpu::Fistp32((sine ? fpu::Fsin(a) : fpu::Fcos(a)) * 512);
  return result;
}

// Arithmetic shift right: division rounded toward minus infinity.
inline int64_t Sar(int64_t v, int n) { return v >> n; }

}  // namespace

Viewport PlainViewport(int32_t width, int32_t height) { return {width, width / 2, height / 2}; }

ViewTrig ComputeViewTrig(int32_t alpha, int32_t beta, int32_t scale, int32_t width,
                         int32_t height) {
  return ComputeViewTrig(alpha, beta, scale, PlainViewport(width, height));
}

ViewTrig ComputeViewTrig(int32_t alpha, int32_t beta, int32_t scale, const Viewport& viewport) {
  ViewTrig t;
  t.ca = TrigTimes512(alpha, false);
  t.sa = TrigTimes512(alpha, true);
  t.cb = TrigTimes512(beta, false);
  t.sb = TrigTimes512(beta, true);
  int64_t w = viewport.magnification;
  t.sacb = Sar(int64_t{t.sa} * t.cb, 9);
  t.cacb = Sar(int64_t{t.ca} * t.cb, 9);
  t.caW = t.ca * w;
  t.saW = t.sa * w;
  t.sasbW = -(Sar(int64_t{t.sa} * t.sb, 9) * w);
  t.casbW = -(Sar(int64_t{t.ca} * t.sb, 9) * w);
  t.cbW = -(t.cb * w);
  t.k = 768 * int64_t{scale};
  t.cx = viewport.cx;
  t.cy = viewport.cy;
  return t;
}

// The products are formed in 64 bits: for every vertex whose 32-bit products
// would stay in range the results are those of 32-bit arithmetic, and larger
// coordinates still project to their true place instead of wrapping around.
// (The two 64-bit divisions are not what limits this loop on current
// processors: a packed double division in their place measured no faster.)
uint32_t ProjectVertices(const ViewTrig& t, const Vertex* vertices, uint32_t count,
                         ProjectedPoint* points) {
  uint32_t behind = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int64_t x = vertices[i].x, y = vertices[i].y, z = vertices[i].z;
    int64_t d = Sar(x * t.sacb + y * t.cacb - z * t.sb + t.k, 7);
    behind += d <= 0;
    if (d == 0) d = 1;  // a point at the eye; behind it the sign mirrors it
    int64_t px = Sar((x * t.caW - y * t.saW) / d, 7) + t.cx;
    int64_t py = Sar((x * t.sasbW + y * t.casbW + z * t.cbW) / d, 7) + t.cy;
    points[i] = {Bound(px), Bound(py)};
  }
  return behind;
}

void ProjectVerticesWithDepth(const ViewTrig& t, const Vertex* vertices, uint32_t count,
                              ProjectedPoint* points, float* inverseDepth) {
  for (uint32_t i = 0; i < count; ++i) {
    int64_t x = vertices[i].x, y = vertices[i].y, z = vertices[i].z;
    int64_t d = Sar(x * t.sacb + y * t.cacb - z * t.sb + t.k, 7);
    inverseDepth[i] = d > 0 ? 1.0f / static_cast<float>(d) : 0.0f;
    if (d == 0) d = 1;
    int64_t px = Sar((x * t.caW - y * t.saW) / d, 7) + t.cx;
    int64_t py = Sar((x * t.sasbW + y * t.casbW + z * t.cbW) / d, 7) + t.cy;
    points[i] = {Bound(px), Bound(py)};
  }
}

// The base plane is seen from 48 grid units (48 x 512); the depth stays far
// above zero for every point of the table.
ProjectedPoint ProjectScenePoint(const ViewTrig& t, int32_t gx, int32_t gy) {
  int64_t d = gx * t.sacb + gy * t.cacb + 24576;
  int64_t px = (gx * t.caW - gy * t.saW) / d + t.cx;
  int64_t py = (gx * t.sasbW + gy * t.casbW) / d + t.cy;
  return {Bound(px), Bound(py)};
}

namespace {

// The near plane lies at this part of the eye distance in front of the eye
// (at least at a depth of 1 after the shift): near enough that little of
// the picture is lost, far enough that the crossings project within reach.
constexpr int64_t kNearPart = 64;
constexpr double kCrossingLimit = double(int64_t{1} << 29);

// A vertex in the projection's own terms, before the division by depth.
struct EyePoint {
  double across, up, depth;  // the horizontal and vertical numerators, the depth unshifted
};

EyePoint ToEye(const ViewTrig& t, const Vertex& v) {
  int64_t x = v.x, y = v.y, z = v.z;
  return {double(x * t.caW - y * t.saW), double(x * t.sasbW + y * t.casbW + z * t.cbW),
          double(x * t.sacb + y * t.cacb - z * t.sb + t.k)};
}

double NearDepth(const ViewTrig& t) { return double(std::max<int64_t>(t.k / kNearPart, 128)); }

// Where the segment from `front` (projected at `at`, in front of the plane)
// to `back` (behind it) crosses the near plane, projected; pulled back
// towards `at` along the segment when it lies beyond reach.
ProjectedPoint Crossing(const ViewTrig& t, double nearDepth, const EyePoint& front,
                        ProjectedPoint at, const EyePoint& back) {
  double f = (front.depth - nearDepth) / (front.depth - back.depth);
  double x = t.cx + (front.across + f * (back.across - front.across)) / nearDepth;
  double y = t.cy + (front.up + f * (back.up - front.up)) / nearDepth;
  double dx = x - at.x, dy = y - at.y;
  double reach = std::max(std::fabs(x), std::fabs(y));
  if (reach > kCrossingLimit) {
    // the largest part of (dx, dy) from `at` that keeps both within reach
    double k = 1;
    if (std::fabs(x) > kCrossingLimit)
      k = std::min(k, (kCrossingLimit - std::fabs(at.x)) / std::fabs(dx));
    if (std::fabs(y) > kCrossingLimit)
      k = std::min(k, (kCrossingLimit - std::fabs(at.y)) / std::fabs(dy));
    k = std::max(k, 0.0);
    x = at.x + k * dx;
    y = at.y + k * dy;
  }
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

void PenMove(void* frame, ProjectedPoint p) {
  LiftPen(static_cast<FrameBuffer*>(frame));
  PenTo(static_cast<FrameBuffer*>(frame), p.x, p.y);
}
void PenLine(void* frame, ProjectedPoint p) { PenTo(static_cast<FrameBuffer*>(frame), p.x, p.y); }

}  // namespace

void ClipPolyline(const ViewTrig& t, const Vertex* vertices, const ProjectedPoint* projected,
                  size_t first, int32_t count, size_t stride, const PolylineSink& sink,
                  const SurfacePoint* holes) {
  const double nearDepth = NearDepth(t);
  EyePoint last{};
  bool lastAhead = false, lastDefined = false;
  for (int32_t n = 0; n < count; ++n) {
    size_t k = first + size_t(n) * stride;
    if (holes && !holes[k].defined) {
      lastAhead = lastDefined = false;
      continue;
    }
    EyePoint e = ToEye(t, vertices[k]);
    bool ahead = e.depth >= nearDepth;
    if (n > 0 && ahead && lastAhead) {
      sink.line(sink.context, projected[k]);
    } else if (n > 0 && lastAhead) {  // leaves through the plane
      sink.line(sink.context, Crossing(t, nearDepth, last, projected[k - stride], e));
    } else if (n > 0 && ahead && lastDefined) {  // comes in through the plane
      sink.move(sink.context, Crossing(t, nearDepth, e, projected[k], last));
      sink.line(sink.context, projected[k]);
    } else if (ahead) {
      sink.move(sink.context, projected[k]);
    }
    last = e;
    lastAhead = ahead;
    lastDefined = true;
  }
}

void DrawClippedWireNet(const ViewTrig& t, const Vertex* vertices, const ProjectedPoint* projected,
                        int32_t pgran, int32_t qgran, FrameBuffer* frame,
                        const SurfacePoint* holes) {
  const PolylineSink pen{PenMove, PenLine, frame};
  for (int32_t j = 0; j < qgran; ++j)
    ClipPolyline(t, vertices, projected, size_t(j) * size_t(pgran), pgran, 1, pen, holes);
  for (int32_t i = 0; i < pgran; ++i)
    ClipPolyline(t, vertices, projected, size_t(i), qgran, size_t(pgran), pen, holes);
}

void DrawWireNet(const ProjectedPoint* points, int32_t pgran, int32_t qgran, FrameBuffer* frame) {
  for (int32_t j = 0; j < qgran; ++j)
    DrawPolyline(frame, points + static_cast<size_t>(j) * pgran, pgran, 1);
  for (int32_t i = 0; i < pgran; ++i) DrawPolyline(frame, points + i, qgran, pgran);
}

void DrawSceneLines(const ViewTrig& t, FrameBuffer* frame) {
  ProjectedPoint ends[kSceneLineCount][2];
  for (int i = 0; i < kSceneLineCount; ++i)
    for (int e = 0; e < 2; ++e)
      ends[i][e] = ProjectScenePoint(t, SceneLines[i][e][0], SceneLines[i][e][1]);
  for (int i = 0; i < kSceneLineCount; ++i) {
    LiftPen(frame);
    PenTo(frame, ends[i][0].x, ends[i][0].y);
    PenTo(frame, ends[i][1].x, ends[i][1].y);
  }
}

void DrawSceneLines(const ChartScene& scene, const ViewTrig& t, FrameBuffer* frame) {
  if (!scene.box) return DrawSceneLines(t, frame);
  for (uint32_t i = 0; i < scene.boxLineCount; ++i) {
    const SceneLine& line = scene.boxLines[i];
    ProjectedPoint a, b;  // one at a time, as every point of the frame
    ProjectVertices(t, &line[0], 1, &a);
    ProjectVertices(t, &line[1], 1, &b);
    LiftPen(frame);
    PenTo(frame, a.x, a.y);
    PenTo(frame, b.x, b.y);
  }
}

void DrawChart(const ChartScene& scene, FrameBuffer* frame) {
  DrawChart(scene, PlainViewport(frame->width, frame->height), frame);
}

void DrawChart(const ChartScene& scene, const Viewport& viewport, FrameBuffer* frame) {
  if (!frame->pixels) return;
  ViewTrig t = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  uint32_t count = static_cast<uint32_t>(GridCount(scene.pgran, scene.qgran));
  const uint32_t behind = ProjectVertices(t, scene.vertices, count, scene.projected);
  ClearFrame(frame);
  SetPenColour(frame, kGrid);
  DrawSceneLines(scene, t, frame);
  SetPenColour(frame, kWire);
  SurfaceDrawerFn drawer = scene.surfaceDrawer ? scene.surfaceDrawer : DrawWireNet;
  // nothing is drawn from behind the eye: the net's lines end at the near
  // plane; holes break them
  const SurfacePoint* holes = scene.holes ? scene.surface : nullptr;
  if ((behind > 0 || holes) && drawer == DrawWireNet)
    DrawClippedWireNet(t, scene.vertices, scene.projected, scene.pgran, scene.qgran, frame, holes);
  else
    drawer(scene.projected, scene.pgran, scene.qgran, frame);
}

}  // namespace qurve
