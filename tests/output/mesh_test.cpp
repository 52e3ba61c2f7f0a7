// The surface as a mesh and as a solid: counts known from the grid, closed
// meshes where the surface closes, holes, and solids that are closed,
// facing outwards and free of self-intersection, or refused.
#include "output/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "evaluation/pipeline.h"
#include "output/solid.h"
#include "runtime/status.h"

namespace qurve::output {
namespace {

std::string ExampleText(const std::string& name) {
  std::ifstream in(std::string(QURVE_SOURCE_DIR) + "/examples/" + name + ".fun", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text, raw = s.str();
  for (char c : raw) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// The mesh of a formula's surface, undefined points left out.
Mesh MeshOf(const std::string& crlfText, uint32_t* undefined = nullptr) {
  auto chart = std::make_unique<Chart>();
  chart->leaveOutUndefined = true;
  EXPECT_EQ(RebuildChart(chart.get(), crlfText).error, kOk);
  const SettingsBlock& s = chart->working();
  if (undefined) *undefined = ChartUndefinedCount(*chart);
  return BuildSurfaceMesh(ChartSurface(*chart), s.pgran, s.qgran);
}

std::vector<SurfacePoint> FlatGrid(int n) {
  std::vector<SurfacePoint> points;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) points.push_back({double(i), double(j), 0, true});
  return points;
}

double TriangleArea(const Mesh& m, size_t t) {
  double v[3][3];
  for (int k = 0; k < 3; ++k)
    for (int a = 0; a < 3; ++a) v[k][a] = m.positions[m.triangles[t * 3 + k] * 3 + a];
  double e1[3], e2[3];
  for (int a = 0; a < 3; ++a) e1[a] = v[1][a] - v[0][a], e2[a] = v[2][a] - v[0][a];
  double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0]};
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / 2;
}

TEST(MeshTest, FlatThreeByThreeGridHasEightTrianglesOverNineVertices) {
  std::vector<SurfacePoint> points = FlatGrid(3);
  Mesh mesh = BuildSurfaceMesh(points.data(), 3, 3);
  EXPECT_EQ(mesh.TriangleCount(), 8u);
  EXPECT_EQ(mesh.VertexCount(), 9u);
  EXPECT_TRUE(mesh.heightField);
  for (uint32_t v = 0; v < 9; ++v) EXPECT_DOUBLE_EQ(mesh.normals[v * 3 + 2], 1.0);
  // p x q points up: every triangle runs counter-clockwise seen from above
  for (size_t t = 0; t < 8; ++t) {
    const uint32_t* c = &mesh.triangles[t * 3];
    auto at = [&](int k, int a) { return mesh.positions[c[k] * 3 + a]; };
    double z = (at(1, 0) - at(0, 0)) * (at(2, 1) - at(0, 1)) -
               (at(1, 1) - at(0, 1)) * (at(2, 0) - at(0, 0));
    EXPECT_GT(z, 0);
  }
  EdgeCensus census = CountEdges(mesh);
  EXPECT_EQ(census.boundary, 8u);
  EXPECT_EQ(census.irregular, 0u);
}

TEST(MeshTest, CellsSplitAlongTheShorterDiagonal) {
  std::vector<SurfacePoint> points = FlatGrid(2);
  for (int lifted : {0, 1}) {
    // lifting a corner lengthens the diagonal through it
    std::vector<SurfacePoint> cell = points;
    cell[lifted].z = 5;
    Mesh mesh = BuildSurfaceMesh(cell.data(), 2, 2);
    ASSERT_EQ(mesh.TriangleCount(), 2u);
    const uint32_t other = lifted == 0 ? 3 : 2;  // the diagonal's far corner (grid order)
    int both = 0;
    for (size_t t = 0; t < 2; ++t) {
      bool hasLifted = false, hasOther = false;
      for (int k = 0; k < 3; ++k) {
        hasLifted |= mesh.source[mesh.triangles[t * 3 + k]] == uint32_t(lifted);
        hasOther |= mesh.source[mesh.triangles[t * 3 + k]] == other;
      }
      both += hasLifted && hasOther;
    }
    EXPECT_EQ(both, 0) << "corner " << lifted;
  }
}

struct ClosedCase {
  const char* example;
  // the grid's points less the seam's and the poles' welded ones
  uint32_t vertices;
};

class ClosedMeshTest : public ::testing::TestWithParam<ClosedCase> {};

// The seam is welded and the poles become single vertices: every edge is
// shared by exactly two triangles, none of them without area.
TEST_P(ClosedMeshTest, EveryEdgeSharedByTwoTriangles) {
  const ClosedCase& c = GetParam();
  Mesh mesh = MeshOf(ExampleText(c.example));
  EdgeCensus census = CountEdges(mesh);
  EXPECT_TRUE(census.Closed()) << census.boundary << " border, " << census.irregular
                               << " irregular edges";
  EXPECT_FALSE(mesh.heightField);
  EXPECT_EQ(mesh.VertexCount(), c.vertices);
  for (size_t t = 0; t < mesh.TriangleCount(); ++t) EXPECT_GT(TriangleArea(mesh, t), 0);
  EXPECT_GT(SignedVolume6(mesh) * SignedVolume6(mesh), 0);
}

INSTANTIATE_TEST_SUITE_P(Examples, ClosedMeshTest,
                         ::testing::Values(ClosedCase{"torus", 47 * 23},
                                           ClosedCase{"sphere", 39 * 18 + 2}),
                         [](const auto& info) { return std::string(info.param.example); });

// Normals from the grid neighbours, across the welded seam too: within a
// tenth of a degree of the torus's own (from the tube's centre line).
TEST(MeshTest, TorusNormalsFromTheGridAcrossItsSeams) {
  Mesh mesh = MeshOf(ExampleText("torus"));
  double worst = 1;
  for (uint32_t v = 0; v < mesh.VertexCount(); ++v) {
    const double* p = &mesh.positions[v * 3];
    const double* n = &mesh.normals[v * 3];
    const double r = std::hypot(p[0], p[1]);
    double d[3] = {p[0] - 7 * p[0] / r, p[1] - 7 * p[1] / r, p[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    worst = std::min(worst, (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / length);
  }
  EXPECT_GT(worst, std::cos(0.1 * M_PI / 180));
}

// Holes: exactly the cells whose four corners are defined, two triangles
// each (a height field has no degenerate ones).
TEST(MeshTest, HemisphereLeavesOutExactlyTheCellsTouchingAnUndefinedPoint) {
  auto chart = std::make_unique<Chart>();
  chart->leaveOutUndefined = true;
  ASSERT_EQ(RebuildChart(chart.get(), "z = sqrt(25 - p * p - q * q);").error, kOk);
  const SurfacePoint* s = ChartSurface(*chart);
  const int n = chart->working().pgran;
  uint32_t cells = 0, used = 0;
  std::vector<bool> corner(size_t(n) * n, false);
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const int k[4] = {j * n + i, j * n + i + 1, (j + 1) * n + i, (j + 1) * n + i + 1};
      if (!(s[k[0]].defined && s[k[1]].defined && s[k[2]].defined && s[k[3]].defined)) continue;
      ++cells;
      for (int c : k) corner[c] = true;
    }
  for (bool c : corner) used += c;
  ASSERT_GT(ChartUndefinedCount(*chart), 0u);
  ASSERT_GT(cells, 0u);
  Mesh mesh = BuildSurfaceMesh(s, n, n);
  EXPECT_EQ(mesh.TriangleCount(), 2 * cells);
  EXPECT_EQ(mesh.VertexCount(), used);
  EXPECT_TRUE(mesh.heightField);
  for (uint32_t v : mesh.source) EXPECT_TRUE(s[v].defined);
}

// A solid is closed, faces outwards and (a shell) does not run into itself.
void ExpectSound(const Mesh& solid) {
  EdgeCensus census = CountEdges(solid);
  EXPECT_TRUE(census.Closed()) << census.boundary << " border, " << census.irregular
                               << " irregular edges";
  EXPECT_GT(SignedVolume6(solid), 0);
  EXPECT_FALSE(SelfIntersects(solid));
}

struct SolidCase {
  const char* name;
  std::string text;
  double thickness;
  bool heightField;
};

class SolidTest : public ::testing::TestWithParam<SolidCase> {};

TEST_P(SolidTest, ClosedOutwardAndClearOfItself) {
  const SolidCase& c = GetParam();
  Mesh surface = MeshOf(c.text);
  EXPECT_EQ(surface.heightField, c.heightField);
  Mesh solid;
  ASSERT_EQ(MakeSolid(surface, c.thickness, &solid), SolidStatus::kOk);
  ExpectSound(solid);
  if (c.heightField) {
    Extent box = MeshExtent(solid);
    EXPECT_DOUBLE_EQ(box.low[2], MeshExtent(surface).low[2] - c.thickness);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, SolidTest,
    ::testing::Values(SolidCase{"torus", ExampleText("torus"), 1, false},
                      SolidCase{"sphere", ExampleText("sphere"), 1, false},
                      SolidCase{"ripple", ExampleText("ripple"), 1, true},
                      SolidCase{"hemisphere_holes", "z = sqrt(25 - p * p - q * q);", 0.5, true},
                      SolidCase{"open_shell",
                                "pmin = 0; pmax = 4.5;\r\nx = 5 * cos(p); y = q; z = 5 * sin(p);",
                                0.5, false},
                      SolidCase{"helicoid", ExampleText("helicoid"), 0.2, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string text;
  double thickness;
  SolidStatus status;
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusedWithItsReason) {
  const RefusalCase& c = GetParam();
  Mesh solid;
  EXPECT_EQ(MakeSolid(MeshOf(c.text), c.thickness, &solid), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, RefusalTest,
    ::testing::Values(
        // the tube crosses itself
        RefusalCase{"klein", ExampleText("klein"), 0.1, SolidStatus::kSelfIntersecting},
        // its two ends meet turned over: the shell's faces run into each other there
        RefusalCase{"moebius", ExampleText("moebius"), 0.2, SolidStatus::kSelfIntersecting},
        // thicker than the tube is wide
        RefusalCase{"torus_too_thick", ExampleText("torus"), 7, SolidStatus::kTooThick},
        RefusalCase{"no_thickness", ExampleText("ripple"), 0, SolidStatus::kBadThickness},
        RefusalCase{"nothing_defined", "z = sqrt(-1);", 1, SolidStatus::kEmpty}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshTest, ModelScaledToItsSizeWithTheSolidIncluded) {
  Mesh surface = MeshOf(ExampleText("ripple")), model;
  ASSERT_EQ(ShapeModel(surface, {.size = 80, .thickness = 2}, &model), SolidStatus::kOk);
  EXPECT_NEAR(MeshExtent(model).Largest(), 80, 1e-6);
  // the base lies the thickness, in the model's units, below the scaled surface
  const Extent box = MeshExtent(model), shape = MeshExtent(surface);
  const double factor = (box.high[0] - box.low[0]) / (shape.high[0] - shape.low[0]);
  EXPECT_NEAR(box.low[2], factor * shape.low[2] - 2, 1e-9);
  ASSERT_EQ(ShapeModel(surface, {.size = 80}, &model), SolidStatus::kOk);
  EXPECT_NEAR(MeshExtent(model).Largest(), 80, 1e-9);
  EXPECT_EQ(ShapeModel(surface, {.size = 1, .thickness = 2}, &model), SolidStatus::kNoRoom);
}

}  // namespace
}  // namespace qurve::output
