#include "render/scene.h"

#include "runtime/fpu.h"
#include "runtime/slots.h"

namespace qurve {

const int32_t SceneLines[kSceneLineCount][2][2] = {
    // grid lines along the first axis; the middle line is the x axis below
    {{-16, -16}, {16, -16}}, {{-16, -12}, {16, -12}}, {{-16, -8}, {16, -8}}, {{-16, -4}, {16, -4}},
    {{-16, 16}, {16, 16}},   {{-16, 12}, {16, 12}},   {{-16, 8}, {16, 8}},   {{-16, 4}, {16, 4}},
    // grid lines along the second axis
    {{-16, -16}, {-16, 16}}, {{-12, -16}, {-12, 16}}, {{-8, -16}, {-8, 16}}, {{-4, -16}, {-4, 16}},
    {{16, -16}, {16, 16}},   {{12, -16}, {12, 16}},   {{8, -16}, {8, 16}},   {{4, -16}, {4, 16}},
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

ViewTrig ComputeViewTrig(int32_t alpha, int32_t beta, int32_t scale, int32_t width, int32_t height) {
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
void ProjectVertices(const ViewTrig& t, const Vertex* vertices, uint32_t count,
                     ProjectedPoint* points) {
  for (uint32_t i = 0; i < count; ++i) {
    int64_t x = vertices[i].x, y = vertices[i].y, z = vertices[i].z;
    int64_t d = Sar(x * t.sacb + y * t.cacb - z * t.sb + t.k, 7);
    if (d == 0) d = 1;  // a point at the eye; behind it the sign mirrors it
    int64_t px = Sar((x * t.caW - y * t.saW) / d, 7) + t.cx;
    int64_t py = Sar((x * t.sasbW + y * t.casbW + z * t.cbW) / d, 7) + t.cy;
    points[i] = {Bound(px), Bound(py)};
  }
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

void DrawWireNet(const ProjectedPoint* points, int32_t pgran, int32_t qgran, FrameBuffer* frame) {
  for (int32_t j = 0; j < qgran; ++j)
    DrawPolyline(frame, points + static_cast<size_t>(j) * pgran, pgran, 1);
  for (int32_t i = 0; i < pgran; ++i) DrawPolyline(frame, points + i, qgran, pgran);
}

void DrawSceneLines(const ViewTrig& t, FrameBuffer* frame) {
  ProjectedPoint ends[kSceneLineCount][2];
  for (int i = 0; i < kSceneLineCount; ++i)
    for (int e = 0; e < 2; ++e) ends[i][e] = ProjectScenePoint(t, SceneLines[i][e][0], SceneLines[i][e][1]);
  for (int i = 0; i < kSceneLineCount; ++i) {
    LiftPen(frame);
    PenTo(frame, ends[i][0].x, ends[i][0].y);
    PenTo(frame, ends[i][1].x, ends[i][1].y);
  }
}

void DrawChart(const ChartScene& scene, FrameBuffer* frame) {
  DrawChart(scene, PlainViewport(frame->width, frame->height), frame);
}

void DrawChart(const ChartScene& scene, const Viewport& viewport, FrameBuffer* frame) {
  if (!frame->pixels) return;
  ViewTrig t = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  uint32_t count = static_cast<uint32_t>(GridCount(scene.pgran, scene.qgran));
  ProjectVertices(t, scene.vertices, count, scene.projected);
  ClearFrame(frame);
  SetPenColour(frame, kGrid);
  DrawSceneLines(t, frame);
  SetPenColour(frame, kWire);
  SurfaceDrawerFn drawer = scene.surfaceDrawer ? scene.surfaceDrawer : DrawWireNet;
  drawer(scene.projected, scene.pgran, scene.qgran, frame);
}

}  // namespace qurve
