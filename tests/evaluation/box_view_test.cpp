// Box proportions through the pipeline: each axis's own range onto the box,
// the values in the formula's units, every style.
#include "render/box_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "evaluation/pipeline.h"
#include "runtime/status.h"

namespace qurve {
namespace {

constexpr char kTorus[] =
    "pmin = 0; pmax = 6.2832; qmin = 0; qmax = 6.2832; pgran = 48; qgran = 24;\r\n"
    "main\r\n"
    "x = (7 + 3 * cos(q)) * cos(p);\r\n"
    "y = (7 + 3 * cos(q)) * sin(p);\r\n"
    "z = 3 * sin(q);";

struct BoxCase {
  const char* name;
  const char* text;
  bool exponentOnZ;  // the z values share a power of ten
  bool holes = false;
  double zLow = 0, zHigh = 0;  // known z range (within a thousandth); equal: not checked
};

const BoxCase kCases[] = {
    {"paraboloid", "z = p * p + q * q;", false},
    {"amplitude 1e6", "z = 1000000 * sin(p) * cos(q);", true},
    {"torus", kTorus, false},
    // 1.28 fixed-point units high: the box must not see steps of 1/128
    {"tiny amplitude", "pgran = 100; qgran = 100;\r\nz = sin(p) * cos(q) / 100;", false, false,
     -0.01, 0.01},
    // the box spans the defined points only
    {"hemisphere with holes", "pgran = 101; qgran = 101;\r\nz = sqrt(25 - p * p - q * q);", false,
     true, 0, 5},
};

// The lowest and highest value of one axis over the chart's defined
// points, in the formula's units, found here from the records themselves.
void DataRange(const Chart& chart, int axis, double* low, double* high) {
  const SurfacePoint* s = ChartSurface(chart);
  *low = 1e300;
  *high = -1e300;
  for (uint32_t i = 0; i < ChartVertexCount(chart); ++i) {
    if (!s[i].defined) continue;
    const double c[3] = {s[i].x, s[i].y, s[i].z};
    *low = std::min(*low, c[axis]);
    *high = std::max(*high, c[axis]);
  }
}

// Pixels of the frame in the surface's colours: the wire, or in the shaded
// style anything but the background and the grid.
int SurfacePixels(const Chart& chart, ViewStyle style) {
  int n = 0;
  if (style == ViewStyle::kWireNet) {
    const FrameBuffer& f = ChartFrame(chart);
    for (size_t i = 0; i < size_t(f.width) * f.height; ++i) n += f.pixels[i] == kWire;
    return n;
  }
  const Frame32& f = ChartFrame32(chart);
  for (size_t i = 0; i < size_t(f.width) * f.height; ++i) {
    const uint32_t c = f.pixels[i];
    n += style == ViewStyle::kShaded ? c != chart.colours.background && c != chart.colours.grid
                                     : c == chart.colours.wire;
  }
  return n;
}

TEST(BoxView, EachAxisFillsTheBoxInEveryStyle) {
  for (const BoxCase& c : kCases) {
    for (ViewStyle style : {ViewStyle::kWireNet, ViewStyle::kHiddenLines, ViewStyle::kShaded}) {
      SCOPED_TRACE(std::string(c.name) + " " + ViewStyleName(style));
      Chart chart;
      chart.leaveOutUndefined = c.holes;
      ResizeChartFrame(&chart, 400, 300);
      ChartViewOptions view;
      view.style.style = style;
      view.proportions.kind = Proportions::kBox;
      view.fitAfterRebuild = true;
      SetChartView(&chart, view);
      ASSERT_EQ(RebuildChart(&chart, c.text).error, kOk);

      // the box spans each axis's range exactly
      const BoxView& box = *chart.box.scene.box;
      const Vertex* bv = chart.box.scene.vertices;
      const uint32_t count = ChartVertexCount(chart);
      for (int a = 0; a < 3; ++a) {
        double low, high;
        DataRange(chart, a, &low, &high);
        EXPECT_EQ(box.axis[a].low, low) << a;
        EXPECT_EQ(box.axis[a].high, high) << a;
        int32_t lowBox = INT32_MAX, highBox = INT32_MIN;
        for (uint32_t i = 0; i < count; ++i) {
          if (!ChartSurface(chart)[i].defined) continue;
          const int32_t v[3] = {bv[i].x, bv[i].y, bv[i].z};
          lowBox = std::min(lowBox, v[a]);
          highBox = std::max(highBox, v[a]);
        }
        EXPECT_EQ(lowBox, -box.axis[a].half) << a;
        EXPECT_EQ(highBox, box.axis[a].half) << a;
      }
      if (c.zLow != c.zHigh) {
        EXPECT_NEAR(box.axis[2].low, c.zLow, 1e-3);
        EXPECT_NEAR(box.axis[2].high, c.zHigh, 1e-3);
      }
      EXPECT_EQ(box.axis[2].half, int32_t(kDefaultBoxHeight * kBoxHalfWidth));
      EXPECT_GT(SurfacePixels(chart, style), 2000);

      // the values: short texts, the names, a common power of ten when needed
      ChartDecorations d = MakeChartDecorations(chart, false);
      int names = 0, exponents = 0;
      for (const ChartLabel& l : d.labels) {
        EXPECT_LE(std::strlen(l.text), 12u) << l.text;
        names += std::strchr("xyz", l.text[0]) != nullptr;
        exponents += std::strstr(l.text,
                                 "\xD7"
                                 "10^") != nullptr;
      }
      EXPECT_EQ(names, 3);
      EXPECT_EQ(box.axis[2].exponent != 0, c.exponentOnZ);
      EXPECT_EQ(exponents > 0, c.exponentOnZ);
    }
  }
}

// Where the paraboloid's lowest point touches the box's floor the floor's
// grid stays behind the surface: no grid pixel near that point's picture,
// with or without the depth buffer.
TEST(BoxView, FloorGridStaysBehindTheSurfaceWhereItTouches) {
  for (bool depthBuffer : {false, true}) {
    SCOPED_TRACE(depthBuffer ? "depth buffer" : "painter's order");
    Chart chart;
    ResizeChartFrame(&chart, 800, 600);
    ChartViewOptions view;
    view.style.style = ViewStyle::kShaded;
    view.style.depthBuffer = depthBuffer;
    view.proportions.kind = Proportions::kBox;
    view.fitAfterRebuild = true;
    SetChartView(&chart, view);
    ASSERT_EQ(RebuildChart(&chart, "z = p * p + q * q;").error, kOk);

    const ChartScene& scene = chart.box.scene;
    const uint32_t count = ChartVertexCount(chart);
    uint32_t lowest = 0;
    for (uint32_t i = 1; i < count; ++i)
      if (scene.vertices[i].z < scene.vertices[lowest].z) lowest = i;
    ASSERT_EQ(scene.vertices[lowest].z, -chart.box.view.axis[2].half);
    const ProjectedPoint at = scene.projected[lowest];
    const Frame32& f = ChartFrame32(chart);
    ASSERT_TRUE(at.x >= 8 && at.y >= 8 && at.x + 8 < f.width && at.y + 8 < f.height);
    int grid = 0;
    for (int32_t y = at.y - 8; y <= at.y + 8; ++y)
      for (int32_t x = at.x - 8; x <= at.x + 8; ++x)
        grid += f.pixels[size_t(y) * f.width + x] == chart.colours.grid;
    EXPECT_EQ(grid, 0);
  }
}

}  // namespace
}  // namespace qurve
