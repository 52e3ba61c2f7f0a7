// The line drawer and the projection against straightforward references
// kept here, which share no code with them. The reference line is the
// quarter-pixel stepper run over the whole unclipped segment in 64-bit; the
// drawer must give its pixels exactly where no clipping is involved, and
// stay within a pixel of it where the frame clips (the clipped ends are
// truncated quotients, so the visible part of a long segment can start a
// pixel off the unclipped line, or be cut short). The reference projection
// uses wide arithmetic everywhere. Many random segments, polylines and
// vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "render/frame.h"
#include "render/scene.h"

namespace qurve {
namespace {

// ---- Reference line drawer -------------------------------------------------

using Pixels = std::set<std::pair<int32_t, int32_t>>;

// The stepper over the unclipped segment: M major steps, e from -M, e += 4m
// and a minor step when e >= 0 (then e -= 4M). Only the steps whose major
// coordinate lies within `margin` of the frame are taken: the walk starts at
// the first of them with the error term the steps before it leave, which
// after k steps is -M + 4mk - 4Mn with n = floor((4mk + 3M) / 4M) minor
// steps. Points within `margin` of the frame are kept.
Pixels RefLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t w, int64_t h,
               int64_t margin) {
  int64_t dx = x1 - x0, dy = y1 - y0;
  bool alongX = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
  int64_t majorStep = major < 0 ? -1 : 1, minorStep = minor < 0 ? -1 : 1;
  int64_t big = major < 0 ? -major : major, small = minor < 0 ? -minor : minor;
  int64_t a = alongX ? x0 : y0, b = alongX ? y0 : x0, extent = alongX ? w : h;
  // Steps k with a + majorStep k in [-margin, extent - 1 + margin].
  int64_t first = majorStep > 0 ? -margin - a : a - (extent - 1 + margin);
  int64_t last = majorStep > 0 ? extent - 1 + margin - a : a + margin;
  first = std::max<int64_t>(first, 0);
  last = std::min(last, big);
  Pixels out;
  if (first > last) return out;
  __int128 n = big == 0 ? 0 : (__int128{4} * small * first + 3 * big) / (4 * big);
  int64_t e = static_cast<int64_t>(-big + __int128{4} * small * first - 4 * big * n);
  a += majorStep * first;
  b += minorStep * static_cast<int64_t>(n);
  for (int64_t k = first;; ++k) {
    int64_t x = alongX ? a : b, y = alongX ? b : a;
    if (x >= -margin && x < w + margin && y >= -margin && y < h + margin) out.insert({x, y});
    if (k == last) break;
    a += majorStep;
    e += 4 * small;
    if (e >= 0) {
      e -= 4 * big;
      b += minorStep;
    }
  }
  return out;
}

bool Inside(int64_t x, int64_t y, int64_t w, int64_t h) {
  return x >= 0 && x < w && y >= 0 && y < h;
}

// ---- Reference projection ---------------------------------------------------

int32_t RefBound(int64_t v) {
  constexpr int64_t kLimit = int64_t{1} << 30;
  return static_cast<int32_t>(v > kLimit ? kLimit : v < -kLimit ? -kLimit : v);
}

ProjectedPoint RefProject(const ViewTrig& t, const Vertex& v) {
  int64_t x = v.x, y = v.y, z = v.z;
  int64_t d = (x * t.sacb + y * t.cacb - z * t.sb + t.k) >> 7;
  if (d == 0) d = 1;
  int64_t px = ((x * t.caW - y * t.saW) / d >> 7) + t.cx;
  int64_t py = ((x * t.sasbW + y * t.casbW + z * t.cbW) / d >> 7) + t.cy;
  return {RefBound(px), RefBound(py)};
}

// ---- Random input ---------------------------------------------------------------

// Coordinates around a w x h frame: mostly near or inside it (where the
// edge cases of clipping live), some far out, a few at the int32 extremes
// that the contract still allows between two points.
class CoordinateSource {
 public:
  explicit CoordinateSource(uint32_t seed) : rng_(seed) {}
  int32_t Next(int32_t extent) {
    switch (Pick(8)) {
      case 0: return Uniform(-2, 1);
      case 1: return Uniform(extent - 2, extent + 1);
      case 2: return Uniform(-3 * extent, 4 * extent);
      case 3: return Uniform(-(1 << 24), 1 << 24);
      case 4: return Uniform(-(1 << 30), 1 << 30);
      default: return Uniform(0, extent - 1);
    }
  }
  int32_t Uniform(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }
  int Pick(int n) { return Uniform(0, n - 1); }

 private:
  std::mt19937 rng_;
};

// A frame with its own bytes, cleared.
struct TestFrame {
  TestFrame(int32_t w, int32_t h) : frame{}, bytes(size_t(w) * h, 0) {
    frame.width = w;
    frame.height = h;
    frame.pixels = bytes.data();
    SetPenColour(&frame, 1);
  }
  Pixels Written() const {
    Pixels p;
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t x = 0; x < frame.width; ++x)
        if (bytes[size_t(y) * frame.width + x] != 0) p.insert({x, y});
    return p;
  }
  FrameBuffer frame;
  std::vector<uint8_t> bytes;
};

// Without clipping the drawer is the stepper: polylines and walks whose
// points all lie inside give exactly the reference pixels, segment by
// segment (directions, octants, 45 degrees and single pixels included).
TEST(Equivalence, SegmentsInsideTheFrameDrawTheStepperPixels) {
  const int32_t sizes[][2] = {{4, 1}, {4, 4}, {36, 21}, {200, 9}, {804, 600}};
  CoordinateSource src(20240611);
  for (const auto& size : sizes) {
    int32_t w = size[0], h = size[1];
    for (int line = 0; line < 400; ++line) {
      TestFrame f(w, h);
      Pixels expected;
      LiftPen(&f.frame);
      int32_t x = src.Uniform(0, w - 1), y = src.Uniform(0, h - 1);
      PenTo(&f.frame, x, y);
      for (int k = 1 + src.Pick(6); k > 0; --k) {
        int32_t nx = src.Uniform(0, w - 1), ny = src.Uniform(0, h - 1);
        if (src.Pick(2) == 0) {  // a short step, as a wire net makes them
          nx = std::clamp(x + src.Uniform(-3, 3), 0, w - 1);
          ny = std::clamp(y + src.Uniform(-3, 3), 0, h - 1);
        }
        PenTo(&f.frame, nx, ny);
        expected.merge(RefLine(x, y, nx, ny, w, h, 0));
        x = nx;
        y = ny;
      }
      ASSERT_EQ(f.Written(), expected) << w << " x " << h << ", line " << line;
    }
  }
}

// With clipping: every pixel written lies within one pixel of the unclipped
// line, an end point inside the frame is written itself, and a segment
// whose line never comes within a pixel of the frame writes nothing.
TEST(Equivalence, ClippedSegmentsStayWithinAPixelOfTheUnclippedLine) {
  const int32_t sizes[][2] = {{4, 1}, {4, 4}, {36, 21}, {200, 9}};
  CoordinateSource src(99);
  for (const auto& size : sizes) {
    int32_t w = size[0], h = size[1];
    for (int segment = 0; segment < 3000; ++segment) {
      int32_t x0 = src.Next(w), y0 = src.Next(h), x1 = src.Next(w), y1 = src.Next(h);
      TestFrame f(w, h);
      LiftPen(&f.frame);
      PenTo(&f.frame, x0, y0);
      PenTo(&f.frame, x1, y1);
      Pixels written = f.Written(), near = RefLine(x0, y0, x1, y1, w, h, 2);
      auto where = [&] {
        return testing::Message() << w << " x " << h << ": (" << x0 << ", " << y0 << ") to (" << x1
                                  << ", " << y1 << ")";
      };
      for (auto [x, y] : written) {
        bool close = false;
        for (int32_t ny = y - 1; ny <= y + 1; ++ny)
          for (int32_t nx = x - 1; nx <= x + 1; ++nx) close = close || near.count({nx, ny}) > 0;
        ASSERT_TRUE(close) << where() << " wrote (" << x << ", " << y << ")";
      }
      if (Inside(x0, y0, w, h)) {
        ASSERT_TRUE(written.count({x0, y0})) << where();
      }
      if (Inside(x1, y1, w, h)) {
        ASSERT_TRUE(written.count({x1, y1})) << where();
      }
      if (Inside(x0, y0, w, h) && Inside(x1, y1, w, h)) {
        ASSERT_EQ(written, RefLine(x0, y0, x1, y1, w, h, 0)) << where();
      }
    }
  }
}

// A segment running just inside an edge from far outside: the unclipped line
// covers the whole visible row, but the clipped far end is a truncated
// quotient that lands a row outside, so the row is cut to the pixel at the
// inside end. This is the drawing's rule, kept here so that it is seen.
TEST(Equivalence, ClippingCanCutALineAlongTheEdgeShort) {
  TestFrame f(36, 21);
  LiftPen(&f.frame);
  PenTo(&f.frame, 89, 0);
  PenTo(&f.frame, -12396957, -40);
  EXPECT_EQ(RefLine(89, 0, -12396957, -40, 36, 21, 0).size(), 36u);
  EXPECT_EQ(f.Written(), (Pixels{{35, 0}}));
}

// Polylines handed over whole, every other point of an array (as a wire
// net's columns are), give the pixels and leave the pen exactly as the same
// points through PenTo do, and the next PenTo continues from that pen.
TEST(Equivalence, WholePolylinesMatchTheirPenToCalls) {
  CoordinateSource src(31337);
  const int32_t sizes[][2] = {{4, 3}, {48, 40}, {804, 600}};
  for (const auto& size : sizes) {
    TestFrame whole(size[0], size[1]), single(size[0], size[1]);
    std::vector<ProjectedPoint> points(20);
    for (int line = 0; line < 3000; ++line) {
      uint8_t colour = static_cast<uint8_t>(1 + src.Pick(3));
      SetPenColour(&whole.frame, colour);
      SetPenColour(&single.frame, colour);
      for (ProjectedPoint& p : points) p = {src.Next(size[0]), src.Next(size[1])};
      int32_t count = src.Pick(11);  // 0 and 1 included
      DrawPolyline(&whole.frame, points.data(), count, 2);
      LiftPen(&single.frame);
      for (int32_t k = 0; k < count; ++k) PenTo(&single.frame, points[2 * k].x, points[2 * k].y);
      ASSERT_EQ(whole.frame.penDown, single.frame.penDown);
      if (single.frame.penDown) {
        ASSERT_EQ(whole.frame.penX, single.frame.penX);
        ASSERT_EQ(whole.frame.penY, single.frame.penY);
      }
      int32_t x = src.Next(size[0]), y = src.Next(size[1]);
      PenTo(&whole.frame, x, y);
      PenTo(&single.frame, x, y);
    }
    ASSERT_EQ(whole.bytes, single.bytes) << size[0] << " x " << size[1];
  }
}

TEST(Equivalence, RandomVerticesProjectToTheReferencePoints) {
  CoordinateSource src(4711);
  std::vector<Vertex> vertices(4000);
  std::vector<ProjectedPoint> points(vertices.size());
  const int32_t ranges[] = {1 << 8, 1 << 12, 1 << 16, 1 << 20, 1 << 24, INT32_MAX};
  for (int view = 0; view < 60; ++view) {
    int32_t width = 4 * src.Uniform(1, 400), height = src.Uniform(1, 1200);
    int32_t scale = src.Pick(4) == 0 ? src.Uniform(INT32_MIN, INT32_MAX) : src.Uniform(-5000, 40000);
    ViewTrig t = ComputeViewTrig(src.Uniform(-4096, 4096), src.Uniform(-4096, 4096), scale, width,
                                 height);
    int32_t range = ranges[view % 6];
    for (Vertex& v : vertices)
      v = {src.Uniform(-range, range), src.Uniform(-range, range), src.Uniform(-range, range)};
    // Depths near zero: the one-instead-of-zero rule and tiny divisors.
    vertices[0] = {0, 0, 0};
    if (t.sb != 0) vertices[1] = {0, 0, static_cast<int32_t>(t.k / t.sb)};
    ProjectVertices(t, vertices.data(), static_cast<uint32_t>(vertices.size()), points.data());
    for (size_t i = 0; i < vertices.size(); ++i) {
      ProjectedPoint r = RefProject(t, vertices[i]);
      ASSERT_EQ(points[i].x, r.x) << "view " << view << " vertex " << i;
      ASSERT_EQ(points[i].y, r.y) << "view " << view << " vertex " << i;
    }
  }
}

}  // namespace
}  // namespace qurve
