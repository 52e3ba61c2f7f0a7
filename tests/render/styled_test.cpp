#include "render/styled.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/settings.h"
#include "evaluation/grid.h"
#include "render/chart_layout.h"
#include "render/chart_shapes.h"
#include "render/shading.h"

namespace qurve {
namespace {

constexpr ChartColours kColours = {0xFF000080u, 0xFFFFFF00u, 0xFF00FF00u};

struct Chart {
  Chart(std::vector<Vertex> v, int32_t pgran, int32_t qgran, int32_t w = 400, int32_t h = 300)
      : vertices(std::move(v)), projected(vertices.size()) {
    scene = {vertices.data(), projected.data(), pgran, qgran, 20 * 128, 128, 128, DrawWireNet};
    EXPECT_TRUE(ResizeFrame32(&frame, w, h));
  }
  ~Chart() { FreeFrame32(&frame); }
  void Draw(ViewStyle style, ColourMap map = ColourMap::kPerceptual) {
    StyleOptions o;
    o.style = style;
    o.colourMap = map;
    o.colourBar = false;
    ASSERT_TRUE(
        DrawStyledChart(scene, PlainViewport(frame.width, frame.height), o, kColours, &frame));
  }
  uint32_t At(int32_t x, int32_t y) const { return frame.pixels[size_t(y) * frame.width + x]; }
  ProjectedPoint Project(const Vertex& v) const {
    ProjectedPoint p;
    ViewTrig t = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, frame.width, frame.height);
    ProjectVertices(t, &v, 1, &p);
    return p;
  }
  std::vector<Vertex> vertices;
  std::vector<ProjectedPoint> projected;
  ChartScene scene{};
  Frame32 frame;
};

// n x m vertices at (x(i), y(j), z(i, j)) in data units.
template <typename F>
std::vector<Vertex> Grid(int32_t n, int32_t m, double x0, double x1, double y0, double y1, F z) {
  std::vector<Vertex> v;
  for (int32_t j = 0; j < m; ++j)
    for (int32_t i = 0; i < n; ++i) {
      double x = x0 + (x1 - x0) * i / (n - 1), y = y0 + (y1 - y0) * j / (m - 1);
      v.push_back({int32_t(std::lround(x * 128)), int32_t(std::lround(y * 128)),
                   int32_t(std::lround(z(i, j) * 128))});
    }
  return v;
}

std::vector<Vertex> SineVertices(int32_t n) {
  SettingsBlock settings = DefaultSettingsBlock();
  settings.pgran = settings.qgran = n;
  std::vector<Vertex> v(size_t(n) * n);
  EvaluateSample(SampleSine3D, settings, {v.data(), uint32_t(v.size())});
  return v;
}

// Seen from straight above, a level plane covers exactly the pixels of its
// projected rectangle (left and top edges included, right and bottom not),
// all in the map's colour for its height, unlit by any slant.
TEST(Shaded, LevelPlaneFromAboveFillsItsRectangleInTheMapColour) {
  for (ColourMap map : {ColourMap::kPerceptual, ColourMap::kDiverging, ColourMap::kConfigured}) {
    Chart c(Grid(3, 3, -5, 5, -5, 5, [](int, int) { return 5.0; }), 3, 3);
    c.scene.alpha = 0;
    c.scene.beta = 256;
    c.Draw(ViewStyle::kShaded, map);
    ProjectedPoint a = c.Project(c.vertices[0]), b = c.Project(c.vertices[8]);
    int32_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    int32_t y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    ASSERT_GT(x1 - x0, 50);
    uint32_t expected =
        MakeColourTable(map, kColours.grid, kColours.wire).entry[MapIndex(map, {640, 640}, 640)];
    int wrong = 0;
    for (int32_t y = 0; y < c.frame.height; ++y)
      for (int32_t x = 0; x < c.frame.width; ++x) {
        bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        if ((c.At(x, y) == expected) != inside) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << ColourMapName(map);
  }
}

// A flat grid with a tall ridge along its middle row, seen from the front
// and a little above: hidden lines drop every row segment behind the ridge
// and keep every one in front; the wire net shows them all.
TEST(HiddenLines, RidgeHidesTheRowsBehindIt) {
  Chart c(Grid(9, 9, -10, 10, -10, 10, [](int, int j) { return j == 4 ? 10.0 : 0.0; }), 9, 9, 800,
          600);
  c.scene.alpha = 0;  // depth grows with y: rows j > 4 lie behind the ridge
  c.scene.beta = 32;
  auto visibleRows = [&](int32_t first, int32_t last) {
    int visible = 0;
    for (int32_t j = first; j <= last; ++j)
      for (int32_t i = 0; i < 8; ++i) {
        ProjectedPoint a = c.Project(c.vertices[j * 9 + i]),
                       b = c.Project(c.vertices[j * 9 + i + 1]);
        int32_t mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
        bool seen = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) seen |= c.At(mx + dx, my + dy) == kColours.wire;
        visible += seen;
      }
    return visible;
  };
  c.Draw(ViewStyle::kHiddenLines);
  EXPECT_EQ(visibleRows(0, 3), 32);  // in front of the ridge
  EXPECT_EQ(visibleRows(5, 8), 0);   // the 32 segments behind it are hidden
  c.Draw(ViewStyle::kWireNet);
  EXPECT_EQ(visibleRows(5, 8), 32);
}

// A torus seen from the side and a little above, half of it (the half
// nearer the viewer, a parameter range of its own) drawn alone and the whole
// of it: wherever the near half covers the picture, the whole torus shows
// the same pixels, so nothing of the far side shows through.
TEST(Shaded, TorusShowsNoFarCellThroughItsNearSide) {
  const double pi = std::acos(-1.0);
  auto torus = [&](int32_t n, double p0, double p1, int32_t m) {
    std::vector<Vertex> v;
    for (int32_t j = 0; j < m; ++j)
      for (int32_t i = 0; i < n; ++i) {
        double p = p0 + (p1 - p0) * i / (n - 1), q = 2 * pi * j / (m - 1);
        double rr = 6 + 2.5 * std::cos(q);
        v.push_back({int32_t(std::lround(rr * std::cos(p) * 128)),
                     int32_t(std::lround(rr * std::sin(p) * 128)),
                     int32_t(std::lround(2.5 * std::sin(q) * 128))});
      }
    return v;
  };
  // alpha 0: depth grows with y, so sin p < 0 (p from pi to 2 pi) is the near half
  Chart whole(torus(81, 0, 2 * pi, 31), 81, 31, 600, 400);
  Chart near(torus(41, pi, 2 * pi, 31), 41, 31, 600, 400);
  for (Chart* c : {&whole, &near}) {
    c->scene.alpha = 0;
    c->scene.beta = 40;
    c->Draw(ViewStyle::kShaded);
  }
  int compared = 0, different = 0;
  for (int32_t y = 1; y + 1 < near.frame.height; ++y)
    for (int32_t x = 1; x + 1 < near.frame.width; ++x) {
      bool covered = true;  // by the near half, with all eight neighbours
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) covered &= near.At(x + dx, y + dy) != kColours.background;
      if (!covered || near.At(x, y) == kColours.grid) continue;
      ++compared;
      different += whole.At(x, y) != near.At(x, y);
    }
  EXPECT_GT(compared, 5000);
  EXPECT_EQ(different, 0);
}

TEST(WireStyle, IsDrawChartInTheThreeColours) {
  Chart c(SineVertices(50), 50, 50, 803, 600);
  c.Draw(ViewStyle::kWireNet);
  FrameBuffer plain{};
  ASSERT_TRUE(ResizeFrame(&plain, 803, 600));
  std::vector<ProjectedPoint> scratch(c.vertices.size());
  ChartScene s = c.scene;
  s.projected = scratch.data();
  DrawChart(s, &plain);
  const uint32_t lut[3] = {kColours.background, kColours.grid, kColours.wire};
  size_t differ = 0;
  for (size_t i = 0; i < size_t(plain.width) * plain.height; ++i)
    differ += c.frame.pixels[i] != lut[plain.pixels[i]];
  EXPECT_EQ(differ, 0u);
  FreeFrame(&plain);
  EXPECT_EQ(c.frame.width, plain.width == 0 ? 804 : plain.width);
}

TEST(Viewport, PlainZoomIsThePlainViewport) {
  Viewport v = MakeViewport(ViewZoom{}, 804, 601);
  Viewport p = PlainViewport(804, 601);
  EXPECT_EQ(v.magnification, p.magnification);
  EXPECT_EQ(v.cx, p.cx);
  EXPECT_EQ(v.cy, p.cy);
}

// After a fit every vertex and every grid point lies inside the area less
// its margin, and the picture reaches the margin on at least one side.
TEST(Fit, PictureFillsTheAreaWithinItsMargin) {
  std::vector<Vertex> sine = SineVertices(60);
  std::vector<Vertex> tall = Grid(20, 20, -10, 10, -10, 10, [](int i, int) { return i * 1.5; });
  const int32_t views[][2] = {{128, 128}, {0, 0}, {300, 60}, {-200, 250}, {512, 200}};
  for (const auto* v : {&sine, &tall}) {
    for (const auto& angles : views) {
      Chart c(*v, v == &sine ? 60 : 20, v == &sine ? 60 : 20, 701, 433);
      c.scene.alpha = angles[0];
      c.scene.beta = angles[1];
      PixelRect area{0, 0, 701 - ColourBarReserve(1), 433};
      const int32_t margin = 12;
      ViewZoom z = FitView(c.scene, c.frame.width, c.frame.height, area, margin);
      ViewTrig t = ComputeViewTrig(c.scene.alpha, c.scene.beta, c.scene.scale,
                                   MakeViewport(z, c.frame.width, c.frame.height));
      // the vertices in front of the eye, and the grid
      std::vector<ProjectedPoint> all(c.vertices.size()), points;
      std::vector<float> w(c.vertices.size());
      ProjectVerticesWithDepth(t, c.vertices.data(), uint32_t(all.size()), all.data(), w.data());
      for (size_t i = 0; i < all.size(); ++i)
        if (w[i] > 0) points.push_back(all[i]);
      for (const auto& line : SceneLines)
        for (const auto& g : line) points.push_back(ProjectScenePoint(t, g[0], g[1]));
      int32_t l = INT32_MAX, r = INT32_MIN, top = INT32_MAX, b = INT32_MIN;
      for (ProjectedPoint p : points) {
        l = std::min(l, p.x), r = std::max(r, p.x), top = std::min(top, p.y), b = std::max(b, p.y);
      }
      SCOPED_TRACE(testing::Message() << angles[0] << " " << angles[1]);
      EXPECT_GE(l, area.left + margin);
      EXPECT_LE(r, area.left + area.width - 1 - margin);
      EXPECT_GE(top, area.top + margin);
      EXPECT_LE(b, area.top + area.height - 1 - margin);
      int32_t slack = std::min({l - area.left - margin, area.left + area.width - 1 - margin - r,
                                top - area.top - margin, area.top + area.height - 1 - margin - b});
      // the magnification is a whole number: a step of it moves the extent by extent / M
      double m = z.zoom * c.frame.width;
      EXPECT_LE(slack, 3 + std::max(r - l, b - top) / m);
    }
  }
}

TEST(AxisValues, TicksAreRoundNumbersOfTheFormulasUnits) {
  EXPECT_EQ(NiceTicks(-10, 10, 5), (std::vector<double>{-10, -5, 0, 5, 10}));
  EXPECT_EQ(NiceTicks(0.3, 1.1, 4), (std::vector<double>{0.4, 0.6, 0.8, 1.0}));
  EXPECT_EQ(NiceTicks(2, 2, 5), (std::vector<double>{2}));

  Chart c(SineVertices(20), 20, 20);
  ChartDecorations d;
  AddAxisValues(c.scene, PlainViewport(c.frame.width, c.frame.height), {1, -2, 0.5, 20},
                {-256, 384}, 1.0, &d);
  std::multiset<std::string> texts;
  for (const ChartLabel& l : d.labels) texts.insert(l.text);
  // x from -9 to 11, y from -12 to 8: "10" is an x value only, "-10" a y value only
  for (const char* v : {"-10", "-5", "0", "5", "10"}) EXPECT_GE(texts.count(v), 1u) << v;
  EXPECT_EQ(texts.count("10"), 1u);
  EXPECT_EQ(texts.count("-10"), 1u);
  for (const char* z :
       {"-1.5", "-1.0", "-0.5", "0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5"})
    EXPECT_EQ(texts.count(z), 0u) << z;  // z from -1.5 to 3.5 has steps of 1
  // The z values (right-anchored, left of the axis): whole numbers evenly
  // apart within the heights, as many as fit the axis's length.
  std::vector<double> zs;
  for (const ChartLabel& l : d.labels)
    if (l.anchor == TextAnchor::kRight) zs.push_back(std::stod(l.text));
  ASSERT_GE(zs.size(), 2u);
  std::sort(zs.begin(), zs.end());
  for (double z : zs) {
    EXPECT_EQ(z, std::round(z));
    EXPECT_TRUE(z >= -1.5 && z <= 3.5) << z;
  }
  for (size_t k = 2; k < zs.size(); ++k) EXPECT_EQ(zs[k] - zs[k - 1], zs[1] - zs[0]);
}

// The lighting four cells at a time gives every cell the colour it has on
// its own, also where neighbouring coordinates lie at both ends of the
// 32-bit range (a value too large to store lands at the lower end).
TEST(Shading, FourCellsAtATimeAsOneByOne) {
  struct Case {
    const char* name;
    Vertex (*at)(int32_t i, int32_t j);
  };
  const Case cases[] = {
      {"ordinary",
       [](int32_t i, int32_t j) {
         return Vertex{i * 256, j * 256, (i * j % 5) * 300};
       }},
      {"heights at both ends",
       [](int32_t i, int32_t j) {
         constexpr int32_t kHeights[3] = {INT32_MIN, 20, INT32_MAX};
         return Vertex{i * 256, j * 256, kHeights[(i + j) % 3]};
       }},
      {"places at both ends",
       [](int32_t i, int32_t j) {
         return Vertex{i % 2 ? INT32_MAX : INT32_MIN, j % 2 ? INT32_MIN : INT32_MAX, i * j * 128};
       }},
  };
  const int32_t pg = 7, qg = 4;  // rows of six cells: one group of four, one of two
  for (const Case& c : cases) {
    std::vector<Vertex> v;
    for (int32_t j = 0; j < qg; ++j)
      for (int32_t i = 0; i < pg; ++i) v.push_back(c.at(i, j));
    const ColourTable table = MakeColourTable(ColourMap::kPerceptual, 0, 0);
    styled::Shader shader{
        &table, ColourMap::kPerceptual, SurfaceHeightRange(v.data(), pg * qg), 0.36f, -0.48f, 0.8f};
    shader.Prepare();
    std::vector<int32_t> scratch(styled::Shader::ScratchWords(pg));
    std::vector<uint32_t> rows(size_t(pg - 1) * (qg - 1));
    shader.AllColours(v.data(), 0, pg, qg, scratch.data(), rows.data());
    for (int32_t j = 0; j + 1 < qg; ++j)
      for (int32_t i = 0; i + 1 < pg; ++i) {
        const size_t k = size_t(j) * pg + i;
        EXPECT_EQ(rows[size_t(j) * (pg - 1) + i], shader.CellColourAt(v.data(), k, k + 1, k + pg,
                                                                       k + pg + 1))
            << c.name << " cell " << i << ", " << j;
      }
  }
}

// Height fields are drawn far to near without a depth buffer. Against the
// depth-buffered picture of the same view they may differ only in thin
// lines along silhouettes, where the depth buffer's bias lets a farther cell
// win next to a nearly edge-on nearer one: never in a patch (no differing
// pixel whose eight neighbours all differ too, as a cell drawn in the wrong
// order would leave), and in few pixels. Views from above, the side and
// below, with the eye's foot point outside and inside the grid.
TEST(PaintersOrder, HeightFieldsLookAsWithTheDepthBuffer) {
  struct Surface {
    const char* name;
    double (*z)(double x, double y);
  };
  const Surface surfaces[] = {
      {"ripple", [](double x, double y) { return 3 * std::sin(std::sqrt(x * x + y * y)); }},
      {"saddle", [](double x, double y) { return (x * x - y * y) / 15; }},
      {"spikes", [](double x, double y) { return 6 * std::cos(x) * std::cos(y); }},
  };
  int64_t differing = 0;
  for (const Surface& surface : surfaces) {
    auto v = Grid(41, 37, -10, 10, -9, 9, [&](int i, int j) {
      return surface.z(-10 + 20.0 * i / 40, -9 + 18.0 * j / 36);
    });
    for (int32_t scale : {20, 9})
      for (int32_t alpha : {0, 100, 400, 700, 1000})
        for (int32_t beta : {20, 100, 200, 256, -60})
          for (ViewStyle style : {ViewStyle::kShaded, ViewStyle::kHiddenLines}) {
            Chart painted(v, 41, 37), buffered(v, 41, 37);
            StyleOptions o;
            o.style = style;
            o.colourBar = false;
            for (Chart* c : {&painted, &buffered}) {
              c->scene = {c->vertices.data(), c->projected.data(), 41, 37, scale * 128, alpha,
                          beta, DrawWireNet};
              ASSERT_TRUE(DrawStyledChart(c->scene, PlainViewport(c->frame.width, c->frame.height),
                                          o, kColours, &c->frame));
              o.depthBuffer = true;
            }
            auto differs = [&](int32_t x, int32_t y) {
              return painted.At(x, y) != buffered.At(x, y);
            };
            int patches = 0, count = 0;
            for (int32_t y = 1; y + 1 < painted.frame.height; ++y)
              for (int32_t x = 1; x + 1 < painted.frame.width; ++x) {
                if (!differs(x, y)) continue;
                ++count;
                bool patch = true;
                for (int dy = -1; dy <= 1; ++dy)
                  for (int dx = -1; dx <= 1; ++dx) patch &= differs(x + dx, y + dy);
                patches += patch;
              }
            std::string what = std::string(surface.name) + " scale " + std::to_string(scale) +
                               " alpha " + std::to_string(alpha) + " beta " +
                               std::to_string(beta) + " " + ViewStyleName(style);
            EXPECT_EQ(patches, 0) << what;
            EXPECT_LT(count, 400 * 300 / 100) << what;
            differing += count;
          }
  }
  EXPECT_GT(differing, 0);  // the painter's order was taken at all
}

}  // namespace
}  // namespace qurve
