#include "render/scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "config/settings.h"
#include "render/chart_shapes.h"
#include "render/styled.h"

namespace qurve {
namespace {

TEST(ViewTrig, FactorsAtTheDefaultAndZeroAngles) {
  ViewTrig t = ComputeViewTrig(128, 128, 2560, 800, 600);
  EXPECT_EQ(t.ca, 362);
  EXPECT_EQ(t.sa, 362);
  EXPECT_EQ(t.cb, 362);
  EXPECT_EQ(t.sb, 362);
  EXPECT_EQ(t.sacb, 255);
  EXPECT_EQ(t.cacb, 255);
  EXPECT_EQ(t.cx, 400);
  EXPECT_EQ(t.cy, 300);
  ViewTrig z = ComputeViewTrig(0, 0, 2560, 800, 600);
  EXPECT_EQ(z.ca, 512);
  EXPECT_EQ(z.sa, 0);
}

TEST(ViewTrig, WholeTurnsChangeNothing) {
  const int32_t angles[] = {0, 1, 77, 128, 300, 511, 700, 1023, -5, -1024};
  for (int32_t a : angles) {
    for (int64_t turns : {int64_t{1024}, int64_t{65536}, int64_t{1024} * 2000000}) {
      int32_t b = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(turns));
      ViewTrig x = ComputeViewTrig(a, a, 2560, 800, 600);
      ViewTrig y = ComputeViewTrig(b, b, 2560, 800, 600);
      EXPECT_EQ(x.ca, y.ca) << a;
      EXPECT_EQ(x.sa, y.sa) << a;
    }
  }
}

// The data corner (xmid + 10, ymid + 10, zmid) at scale 20 and the grid
// corner (16, 16) coincide on screen.
TEST(Projection, DataCornerMeetsGridCorner) {
  const int32_t views[][4] = {{0, 0, 800, 600},
                              {128, 128, 800, 600},
                              {300, 50, 640, 480},
                              {900, 200, 1000, 300},
                              {-77, 240, 333, 777}};
  for (const auto& v : views) {
    ViewTrig t = ComputeViewTrig(v[0], v[1], 2560, ((v[2] - 1) & ~3) + 4, v[3]);
    Vertex corner{1280, 1280, 0};
    ProjectedPoint p;
    ProjectVertices(t, &corner, 1, &p);
    ProjectedPoint g = ProjectScenePoint(t, 16, 16);
    EXPECT_LE(std::abs(p.x - g.x), 1) << v[0] << " " << v[1];
    EXPECT_LE(std::abs(p.y - g.y), 1) << v[0] << " " << v[1];
    if (v[0] == 0 && v[1] == 0) {
      EXPECT_EQ(p.x, 600);
      EXPECT_EQ(p.y, 300);
      EXPECT_EQ(g.x, 600);
      EXPECT_EQ(g.y, 300);
    }
  }
}

// At alpha = beta = 0: d = (y x 512 + 768 S) >> 7, X = ((x x 512 W) / d >> 7) + W/2.
TEST(Projection, DepthZeroCountsAsOneAndNegativeDepthMirrors) {
  const int32_t w = 800;
  ViewTrig t = ComputeViewTrig(0, 0, 2560, w, 600);
  Vertex v[] = {{1, -3840, 0},     // d = 0 -> 1
                {128, -3968, 0}};  // d = -512
  ProjectedPoint p[2];
  ProjectVertices(t, v, 2, p);
  EXPECT_EQ(p[0].x, (512 * w >> 7) + 400);
  EXPECT_EQ(p[1].x, -w + 400);  // mirrored to the left of the centre
  EXPECT_EQ(p[1].y, 300);
}

// Seen edge-on (beta = 0) along y, a raised sheet reaching behind the eye:
// every point in front of the eye lies above the eye's level and lands in
// the frame's upper half, a point behind the eye would be mirrored into the
// lower half. The lines end at the near plane instead: no wire pixel below
// the base grid's edge-on line, and wire up to the frame's top.
TEST(Projection, NothingIsDrawnFromBehindTheEye) {
  const int32_t pg = 21, qg = 41;
  std::vector<Vertex> v;
  for (int32_t j = 0; j < qg; ++j)
    for (int32_t i = 0; i < pg; ++i) v.push_back({(i - 10) * 128, (j - 20) * 2 * 128, 5 * 128});
  std::vector<ProjectedPoint> points(v.size());
  FrameBuffer f{};
  ASSERT_TRUE(ResizeFrame(&f, 200, 150));
  ChartScene scene{v.data(), points.data(), pg, qg, 20 * 128, 0, 0, DrawWireNet};
  DrawChart(scene, &f);  // the eye at y = -30: rows below it lie behind
  int lower = 0, upper = 0;
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x)
      (y > f.height / 2 ? lower : upper) += f.pixels[size_t(y) * f.width + x] == kWire;
  EXPECT_EQ(lower, 0);
  EXPECT_GT(upper, 0);
  bool topRow = false;
  for (int32_t x = 0; x < f.width; ++x) topRow |= f.pixels[x] == kWire;
  EXPECT_TRUE(topRow);  // the lines run on towards the near plane, out of the frame
  // the vector pictures' wire alike
  std::vector<ChartShape> shapes;
  Frame32 scratch{};
  ASSERT_TRUE(StyledChartShapes(scene, PlainViewport(f.width, f.height), StyleOptions{},
                                {0xFF000000, 0xFF0000FF, 0xFF00FF00}, &scratch, &shapes));
  int wirePoints = 0;
  for (const ChartShape& shape : shapes) {
    if (shape.colour != 0xFF00FF00) continue;
    for (const ProjectedPoint& p : shape.points) {
      EXPECT_LE(p.y, f.height / 2);
      ++wirePoints;
    }
  }
  EXPECT_GT(wirePoints, 0);
  FreeFrame(&f);
}

TEST(Projection, HugeCoordinatesStayBoundedAndDrawOnlyInsideTheFrame) {
  const int32_t big[] = {INT32_MIN, -2000000000, -5000000, 5000000, INT32_MAX};
  std::vector<Vertex> vertices;
  for (int32_t x : big)
    for (int32_t y : big) vertices.push_back({x, y, x ^ y});
  std::vector<ProjectedPoint> points(vertices.size());
  FrameBuffer f{};
  ASSERT_TRUE(ResizeFrame(&f, 97, 61));
  for (int32_t a : {0, 128, 333}) {
    ChartScene scene{vertices.data(), points.data(), 5, 5, 2560, a, a, DrawWireNet};
    DrawChart(scene, &f);  // an out-of-frame write is caught by the sanitizer build
    for (const ProjectedPoint& p : points) {
      EXPECT_LE(std::abs(int64_t{p.x}), int64_t{1} << 30);
      EXPECT_LE(std::abs(int64_t{p.y}), int64_t{1} << 30);
    }
  }
  FreeFrame(&f);
}

int CountColour(const FrameBuffer& f, uint8_t colour) {
  int n = 0;
  for (int i = 0; i < f.width * f.height; ++i) n += f.pixels[i] == colour;
  return n;
}

TEST(WireNet, TwoByTwoGridDrawsFourSegments) {
  FrameBuffer f{};
  ASSERT_TRUE(ResizeFrame(&f, 32, 32));
  ClearFrame(&f);
  SetPenColour(&f, kWire);
  // Rows: (10,10)-(20,10) and (10,20)-(20,20); columns the two verticals.
  const ProjectedPoint square[] = {{10, 10}, {20, 10}, {10, 20}, {20, 20}};
  DrawWireNet(square, 2, 2, &f);
  EXPECT_EQ(CountColour(f, kWire), 40);  // the outline, no diagonal
  EXPECT_EQ(f.pixels[15 * f.width + 15], kBackground);
  FreeFrame(&f);
}

TEST(DrawChart, WireIsDrawnOverGridAndAxes) {
  FrameBuffer f{};
  ASSERT_TRUE(ResizeFrame(&f, 800, 600));
  // A flat 2 x 2 surface on the grid's outer square, in its corners.
  const Vertex corners[] = {{-1280, -1280, 0}, {1280, -1280, 0}, {-1280, 1280, 0}, {1280, 1280, 0}};
  ProjectedPoint points[4];
  ChartScene scene{corners, points, 2, 2, 2560, 0, 256, DrawWireNet};  // seen from above
  DrawChart(scene, &f);
  ViewTrig t = ComputeViewTrig(0, 256, 2560, 800, 600);
  ProjectedPoint corner = ProjectScenePoint(t, 16, 16), centre = ProjectScenePoint(t, 0, 0);
  EXPECT_EQ(f.pixels[corner.y * f.width + corner.x], kWire);  // outer grid line, under the wire
  EXPECT_EQ(f.pixels[centre.y * f.width + centre.x], kGrid);  // the axes cross
  EXPECT_GT(CountColour(f, kBackground), 0);
  FreeFrame(&f);
}

}  // namespace
}  // namespace qurve
