// The evaluators on their own: hand-laid programs, samples and sinks.
#include "evaluation/grid.h"

#include <gtest/gtest.h>

#include <vector>

#include "../runtime/program_builder.h"
#include "config/settings.h"
#include "evaluation/worker_pool.h"
#include "runtime/fpu.h"
#include "runtime/slots.h"
#include "runtime/status.h"
#include "tests/support/allocation_filter.h"

namespace qurve {
namespace {

using testing::ProgramBuilder;

class GridTest : public ::testing::Test {
 protected:
  SettingsBlock settings = DefaultSettingsBlock();  // for the samples
};

// An evaluation never writes more records than the sink holds, even when the
// working settings describe a larger grid.
TEST_F(GridTest, EvaluationsStopAtTheSinkCapacity) {
  ProgramBuilder b;
  b.End();
  std::vector<Vertex> records(12, Vertex{7, 7, 7});
  ASSERT_EQ(EvaluateCompiled(&b.executor(), {records.data(), 10}), kOk);
  EXPECT_EQ(records[9].x, -915);  // floor((-10 + 9 x 20/63) x 128)
  EXPECT_EQ(records[10].x, 7);
  EXPECT_EQ(records[11].z, 7);
  std::vector<Vertex> sample(5, Vertex{7, 7, 7});
  EvaluateSample(SampleBridge, settings, {sample.data(), 4});
  EXPECT_EQ(sample[4].x, 7);
}

// A setup part that assigns pmin shapes this evaluation's grid: the steps are
// taken after the setup run.
TEST_F(GridTest, SetupRunComesBeforeTheSteps) {
  ProgramBuilder b;
  SlotRef zero = b.Slot(0);
  b.Load(zero).Store(kSlotPmin).Op(kPrimDrop).Main().End();
  b.arena().settings.pgran = 3;
  b.arena().settings.qgran = 2;
  std::vector<Vertex> r(6);
  ASSERT_EQ(EvaluateCompiled(&b.executor(), {r.data(), 6}), kOk);
  EXPECT_EQ(r[0].x, 0);
  EXPECT_EQ(r[1].x, 640);  // p = 0, 5, 10
  EXPECT_EQ(r[2].x, 1280);
}

TEST_F(GridTest, ErrorStopsTheWalkAndKeepsEarlierRecords) {
  ProgramBuilder b;
  // main; k += 1; if (k == 4) sqrt(-1)   -- record 3 fails
  SlotRef k = b.Slot(0), one = b.Slot(1), four = b.Slot(4), minusOne = b.Slot(-1);
  b.Main();
  b.Load(k).Load(one).Op(kPrimAdd).Store(k).Op(kPrimDrop);
  b.Load(k).Load(four).Op(kPrimEq);
  Cell jump = b.Here();
  b.Jump(kPrimJumpIfFalse, 0);
  b.Load(minusOne).Op(kPrimSqrt).Op(kPrimDrop);
  b.Patch(jump + 1, b.Here());
  b.End();
  std::vector<Vertex> r(4096, Vertex{9, 9, 9});
  EXPECT_EQ(EvaluateCompiled(&b.executor(), {r.data(), 4096}), kNegativeValue);
  EXPECT_EQ(r[2].x, -1199);
  EXPECT_EQ(r[3].x, 9);
  // The numeric unit is back in round to nearest after the error.
  EXPECT_EQ(fpu::Fnstcw(), fpu::kControlNearest);
}

TEST_F(GridTest, SampleFirstRecordsAndRounding) {
  struct Case {
    SampleSurfaceFn sample;
    Vertex first;
  };
  // Bridge: 18/109 + 4/50 + 4/170 = 0.2687 -> 34; Sine 3D: 2 sin(sqrt 200) =
  // 1.9984 -> 256 (nearest, not 255); Arcus tangent: -6 atan 10 = -8.8268 -> -1130.
  const Case cases[] = {{SampleBridge, {-1280, -1280, 34}},
                        {SampleSine3D, {-1280, -1280, 256}},
                        {SampleArcusTangent, {-1280, -1280, -1130}}};
  for (const Case& c : cases) {
    // Whatever mode earlier work left, the sample rounds to nearest.
    fpu::Fldcw(fpu::kControlTruncate);
    std::vector<Vertex> r(4096);
    EvaluateSample(c.sample, settings, {r.data(), 4096});
    EXPECT_EQ(r[0].x, c.first.x);
    EXPECT_EQ(r[0].y, c.first.y);
    EXPECT_EQ(r[0].z, c.first.z);
    EXPECT_EQ(r[1].x, -1239);  // -9.6825 x 128 = -1239.4, to nearest
    EXPECT_EQ(r[4095].x, 1280);
    EXPECT_EQ(r[4095].y, 1280);
  }
}

// A sample's full-precision points are p, q and the sample's value, each the
// double nearest, on one thread and on several, whatever the middles.
TEST_F(GridTest, SamplePointsHoldTheValuesInFullPrecision) {
  settings.zmid = 640;
  WorkerPool pool(3);
  for (WorkerPool* threads : {static_cast<WorkerPool*>(nullptr), &pool}) {
    std::vector<Vertex> r(4096);
    std::vector<SurfacePoint> points(4096);
    EvaluateSample(SampleSine3D, settings, {r.data(), 4096, points.data()}, threads);
    ResetNumericMode();
    const long double step = 20.0L / 63;
    long double q = -10;
    for (int j = 0; j < 64; ++j, q += step) {
      long double p = -10;
      for (int i = 0; i < 64; ++i, p += step) {
        const SurfacePoint& s = points[j * 64 + i];
        ASSERT_TRUE(s.defined);
        ASSERT_EQ(s.x, static_cast<double>(p));
        ASSERT_EQ(s.y, static_cast<double>(q));
        ASSERT_EQ(s.z, static_cast<double>(SampleSine3D(p, q)));
      }
    }
    const SurfaceRanges range = SurfaceRangesOf(points.data(), 4096);
    EXPECT_EQ(range.defined, 4096u);
    EXPECT_EQ(range.xmin, -10);
    EXPECT_EQ(range.ymax, static_cast<double>(q - step));
    EXPECT_LT(range.zmin, -1.99);
    EXPECT_GT(range.zmax, 1.99);
  }
}

TEST_F(GridTest, SampleSubtractsTheFixedPointMiddles) {
  settings.xmid = 128;
  settings.zmid = -64;
  std::vector<Vertex> r(4096);
  EvaluateSample(SampleBridge, settings, {r.data(), 4096});
  EXPECT_EQ(r[0].x, -1280 - 128);
  EXPECT_EQ(r[0].z, 34 + 64);
}

TEST_F(GridTest, VertexBuffersFollowTheGridAndSurviveFailedGrowth) {
  VertexBuffers b{};
  ASSERT_TRUE(SizeVertexBuffers(&b, settings));
  EXPECT_EQ(b.capacity, 4096u);
  settings.pgran = settings.qgran = 200;
  {
    test_support::RefuseAllocationsFrom refuse(100000);
    EXPECT_FALSE(SizeVertexBuffers(&b, settings));
  }
  EXPECT_EQ(b.capacity, 4096u);
  EXPECT_GE(b.vertices.size, 4096 * sizeof(Vertex));
  FreeVertexBuffers(&b);
}

}  // namespace
}  // namespace qurve
