// The full-precision surface through the pipeline: undefined points left
// out or not, counted against the grid the test walks itself; the colours'
// range from full precision; holes alike on one thread and several.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "evaluation/pipeline.h"
#include "evaluation/worker_pool.h"
#include "runtime/fpu.h"
#include "runtime/status.h"

namespace qurve {
namespace {

// The grid's points as the walk takes them (accumulated steps, rounding
// toward minus infinity), and whether f(p, q) is defined there.
template <class Defined>
uint32_t UndefinedOnGrid(long double min, long double max, int32_t n, Defined defined) {
  fpu::ModeScope down(fpu::kControlDown);
  const long double step = (max - min) / (n - 1);
  uint32_t count = 0;
  long double q = min;
  for (int32_t j = 0; j < n; ++j, q += step) {
    long double p = min;
    for (int32_t i = 0; i < n; ++i, p += step) count += defined(p, q) ? 0 : 1;
  }
  return count;
}

// sqrt fails on a value whose sign is set (-0 included), a division on zero.
bool HemisphereDefined(long double p, long double q) { return !std::signbit(25 - p * p - q * q); }
bool PoleDefined(long double p, long double q) { return p * p + q * q != 0; }

struct HoleCase {
  const char* name;
  const char* text;
  uint32_t (*expected)();
  int errorWithoutHoles;  // kOk: the surface is drawn either way
};

const HoleCase kHoleCases[] = {
    {"hemisphere", "pgran = 101; qgran = 101;\r\nz = sqrt(25 - p * p - q * q);",
     [] { return UndefinedOnGrid(-10, 10, 101, HemisphereDefined); }, kNegativeValue},
    {"pole", "pgran = 21; qgran = 21;\r\nz = 1 / (p * p + q * q);",
     [] { return UndefinedOnGrid(-10, 10, 21, PoleDefined); }, kDivisionByZero},
    // a never-assigned variable is not a number: the last row only
    {"not a number on one row", "pgran = 9; qgran = 9;\r\nz = p;\r\nif (q > 9) z = u;",
     [] { return 9u; }, kOk},
};

class SurfaceTest : public ::testing::TestWithParam<HoleCase> {};

TEST_P(SurfaceTest, UndefinedPointsLeftOutOrStopping) {
  const HoleCase& c = GetParam();
  const uint32_t expected = c.expected();
  ASSERT_GT(expected, 0u);
  Chart chart;
  RebuildResult r = RebuildChart(&chart, c.text);
  EXPECT_EQ(r.error, c.errorWithoutHoles);
  if (r.error == kOk) {
    EXPECT_EQ(ChartUndefinedCount(chart), expected);
  }
  chart.leaveOutUndefined = true;
  r = RebuildChart(&chart, c.text);
  ASSERT_EQ(r.error, kOk);
  EXPECT_EQ(ChartUndefinedCount(chart), expected);
  // the ranges cover the defined points only, all finite
  const SurfaceRanges range = ChartSurfaceRanges(chart);
  EXPECT_EQ(range.defined, ChartVertexCount(chart) - expected);
  EXPECT_TRUE(std::isfinite(range.zmin) && std::isfinite(range.zmax));
}

INSTANTIATE_TEST_SUITE_P(Formulas, SurfaceTest, ::testing::ValuesIn(kHoleCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// A surface of amplitude 0.01 is 1.28 fixed-point units high: its colours and
// the colour bar come from the full-precision heights, so the bar ends at
// +-0.01 and the shaded cells take many colours, not a few bands.
TEST(SurfaceColours, TinyAmplitudeInFullPrecision) {
  Chart chart;
  ChartViewOptions view;
  view.style.style = ViewStyle::kShaded;
  view.fitAfterRebuild = true;
  SetChartView(&chart, view);
  ResizeChartFrame(&chart, 400, 300);
  ASSERT_EQ(RebuildChart(&chart, "pgran = 100; qgran = 100;\r\nz = sin(p) * cos(q) / 100;").error,
            kOk);
  const HeightRange h = ChartHeightRange(chart);
  EXPECT_NEAR(h.low / 128, -0.01, 0.001);
  EXPECT_NEAR(h.high / 128, 0.01, 0.001);
  const Frame32& f = ChartFrame32(chart);
  std::set<uint32_t> colours(f.pixels, f.pixels + size_t(f.width) * f.height);
  EXPECT_GT(colours.size(), 100u);
}

// Holes on one thread and on several: the same records, points and picture.
TEST(SurfaceHoles, OneThreadAndSeveralAlike) {
  WorkerPool pool(3);
  const char* text = "pgran = 200; qgran = 200;\r\nr = 25 - p * p - q * q; z = sqrt(r);";
  struct Drawn {
    std::vector<Vertex> vertices;
    std::vector<SurfacePoint> points;
    std::vector<uint32_t> pixels;
  } drawn[2];
  for (int k = 0; k < 2; ++k) {
    Chart chart;
    chart.pool = k ? &pool : nullptr;
    chart.leaveOutUndefined = true;
    ChartViewOptions view;
    view.style.style = ViewStyle::kShaded;
    SetChartView(&chart, view);
    ResizeChartFrame(&chart, 320, 240);
    ASSERT_EQ(RebuildChart(&chart, text).error, kOk);
    const uint32_t n = ChartVertexCount(chart);
    drawn[k].vertices.assign(ChartVertices(chart), ChartVertices(chart) + n);
    drawn[k].points.assign(ChartSurface(chart), ChartSurface(chart) + n);
    const Frame32& f = ChartFrame32(chart);
    drawn[k].pixels.assign(f.pixels, f.pixels + size_t(f.width) * f.height);
  }
  ASSERT_EQ(drawn[0].points.size(), drawn[1].points.size());
  EXPECT_EQ(std::memcmp(drawn[0].vertices.data(), drawn[1].vertices.data(),
                        drawn[0].vertices.size() * sizeof(Vertex)),
            0);
  for (size_t k = 0; k < drawn[0].points.size(); ++k) {
    const SurfacePoint &a = drawn[0].points[k], &b = drawn[1].points[k];
    ASSERT_EQ(a.defined, b.defined) << k;
    if (a.defined) {
      ASSERT_EQ(std::memcmp(&a, &b, 24), 0) << k;
    }
  }
  EXPECT_TRUE(drawn[0].pixels == drawn[1].pixels);
}

}  // namespace
}  // namespace qurve
