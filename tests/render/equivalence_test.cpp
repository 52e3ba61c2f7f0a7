// The fast line drawer and projection against straightforward reference
// versions kept here: wide arithmetic everywhere, one clipping routine for
// every segment, one generic stepper. Many random segments, polylines and
// vertices; frames and points must agree byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "render/frame.h"
#include "render/scene.h"

namespace qurve {
namespace {

// ---- Reference line drawer -------------------------------------------------

struct RefPen {
  int32_t w, h;
  uint8_t* pixels;
  uint8_t colour;
  bool down;
  int32_t x, y;
};

struct RefSegment {
  int64_t x0, y0, x1, y1;
};

int64_t RefMulDiv(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

bool RefClip(RefSegment* s, int64_t w, int64_t h) {
  if (s->x0 < 0) {
    if (s->x1 < 0) return false;
    s->y0 += RefMulDiv(0 - s->x0, s->y1 - s->y0, s->x1 - s->x0);
    s->x0 = 0;
  } else if (s->x0 >= w) {
    if (s->x1 >= w) return false;
    s->y0 += RefMulDiv(w - 1 - s->x0, s->y1 - s->y0, s->x1 - s->x0);
    s->x0 = w - 1;
  }
  if (s->x1 < 0) {
    s->y1 += RefMulDiv(0 - s->x1, s->y1 - s->y0, s->x1 - s->x0);
    s->x1 = 0;
  } else if (s->x1 >= w) {
    s->y1 += RefMulDiv(w - 1 - s->x1, s->y1 - s->y0, s->x1 - s->x0);
    s->x1 = w - 1;
  }
  if (s->y0 < 0) {
    if (s->y1 < 0) return false;
    s->x0 += RefMulDiv(0 - s->y0, s->x1 - s->x0, s->y1 - s->y0);
    s->y0 = 0;
  } else if (s->y0 >= h) {
    if (s->y1 >= h) return false;
    s->x0 += RefMulDiv(h - 1 - s->y0, s->x1 - s->x0, s->y1 - s->y0);
    s->y0 = h - 1;
  }
  if (s->y1 < 0) {
    s->x1 += RefMulDiv(0 - s->y1, s->x1 - s->x0, s->y1 - s->y0);
    s->y1 = 0;
  } else if (s->y1 >= h) {
    s->x1 += RefMulDiv(h - 1 - s->y1, s->x1 - s->x0, s->y1 - s->y0);
    s->y1 = h - 1;
  }
  return true;
}

void RefRasterise(const RefSegment& s, const RefPen& pen) {
  int64_t dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  bool alongX = adx >= ady;
  int64_t major = alongX ? adx : ady, minor = alongX ? ady : adx;
  int64_t x = s.x0, y = s.y0, e = -major;
  pen.pixels[y * pen.w + x] = pen.colour;
  for (int64_t i = 0; i < major; ++i) {
    if (alongX) x += dx < 0 ? -1 : 1; else y += dy < 0 ? -1 : 1;
    e += 4 * minor;
    if (e >= 0) {
      e -= 4 * major;
      if (alongX) y += dy < 0 ? -1 : 1; else x += dx < 0 ? -1 : 1;
    }
    pen.pixels[y * pen.w + x] = pen.colour;
  }
}

void RefPenTo(RefPen* pen, int32_t x, int32_t y) {
  if (pen->down) {
    RefSegment s{pen->x, pen->y, x, y};
    if (RefClip(&s, pen->w, pen->h)) RefRasterise(s, *pen);
  }
  pen->down = true;
  pen->x = x;
  pen->y = y;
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

struct FramePair {
  FramePair(int32_t w, int32_t h) : fast{}, ref{w, h, nullptr, 0, false, 0, 0} {
    fast.width = w;
    fast.height = h;
    fastBytes.assign(size_t(w) * h, 0);
    refBytes.assign(size_t(w) * h, 0);
    fast.pixels = fastBytes.data();
    ref.pixels = refBytes.data();
  }
  void Colour(uint8_t c) {
    SetPenColour(&fast, c);
    ref.colour = c;
  }
  void Lift() {
    LiftPen(&fast);
    ref.down = false;
  }
  void To(int32_t x, int32_t y) {
    PenTo(&fast, x, y);
    RefPenTo(&ref, x, y);
  }
  bool Same() const { return fastBytes == refBytes; }
  FrameBuffer fast;
  RefPen ref;
  std::vector<uint8_t> fastBytes, refBytes;
};

TEST(Equivalence, RandomPolylinesDrawTheReferencePixels) {
  const int32_t sizes[][2] = {{4, 1}, {4, 4}, {36, 21}, {200, 9}, {804, 600}};
  CoordinateSource src(20240611);
  for (const auto& size : sizes) {
    FramePair f(size[0], size[1]);
    for (int line = 0; line < 6000; ++line) {
      f.Colour(static_cast<uint8_t>(1 + src.Pick(3)));
      f.Lift();
      int points = 2 + src.Pick(6);
      for (int k = 0; k < points; ++k) f.To(src.Next(size[0]), src.Next(size[1]));
    }
    ASSERT_TRUE(f.Same()) << size[0] << " x " << size[1];
  }
}

// Short steps from the previous point, as a wire net makes them, wandering
// in and out of the frame.
TEST(Equivalence, RandomWalksDrawTheReferencePixels) {
  CoordinateSource src(99);
  FramePair f(100, 60);
  for (int walk = 0; walk < 400; ++walk) {
    f.Lift();
    int32_t x = src.Uniform(-30, 130), y = src.Uniform(-30, 90);
    for (int k = 0; k < 200; ++k) {
      x += src.Uniform(-12, 12);
      y += src.Uniform(-12, 12);
      f.To(x, y);
    }
  }
  EXPECT_TRUE(f.Same());
}

// Polylines handed over whole, every other point of an array (as a wire
// net's columns are), then continued with PenTo from the pen they leave.
TEST(Equivalence, WholePolylinesDrawTheReferencePixelsAndLeaveThePen) {
  CoordinateSource src(31337);
  const int32_t sizes[][2] = {{4, 3}, {48, 40}, {804, 600}};
  for (const auto& size : sizes) {
    FramePair f(size[0], size[1]);
    std::vector<ProjectedPoint> points(20);
    for (int line = 0; line < 3000; ++line) {
      f.Colour(static_cast<uint8_t>(1 + src.Pick(3)));
      for (ProjectedPoint& p : points) p = {src.Next(size[0]), src.Next(size[1])};
      int32_t count = src.Pick(11);  // 0 and 1 included
      DrawPolyline(&f.fast, points.data(), count, 2);
      f.ref.down = false;
      for (int32_t k = 0; k < count; ++k) RefPenTo(&f.ref, points[2 * k].x, points[2 * k].y);
      ASSERT_EQ(f.fast.penDown, f.ref.down);
      int32_t x = src.Next(size[0]), y = src.Next(size[1]);
      f.To(x, y);
    }
    ASSERT_TRUE(f.Same()) << size[0] << " x " << size[1];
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
