// The rebuild pipeline from formula text to vertices and frame.
#include "evaluation/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "runtime/block.h"
#include "runtime/status.h"
#include "tests/support/allocation_filter.h"

namespace qurve {
namespace {

// Every test has a chart of its own.
class PipelineTest : public ::testing::Test {
 protected:
  void TearDown() override { test_support::FilterAllocations(nullptr); }
  std::vector<Vertex> Vertices() {
    return std::vector<Vertex>(ChartVertices(chart),
                               ChartVertices(chart) + ChartVertexCount(chart));
  }
  void ExpectOk(const std::string& text) {
    RebuildResult r = RebuildChart(&chart, text);
    ASSERT_EQ(r.error, kOk) << text << ": " << ErrorMessage(r.error);
  }

  Chart chart;
};

TEST_F(PipelineTest, EmptyProgramGivesTheFlatDefaultGrid) {
  ExpectOk("");
  EXPECT_TRUE(ChartReady(chart));
  std::vector<Vertex> v = Vertices();
  ASSERT_EQ(v.size(), 4096u);
  const int32_t head[] = {-1280, -1240, -1199}, tail[] = {1198, 1239, 1279};
  for (int j = 0; j < 64; ++j) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(v[j * 64 + i].x, head[i]);
      EXPECT_EQ(v[j * 64 + 61 + i].x, tail[i]);
    }
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(v[j * 64 + i].y, v[j].x);  // y runs through the x values row by row
      EXPECT_EQ(v[j * 64 + i].z, 0);
    }
  }
}

TEST_F(PipelineTest, StoredVertexValues) {
  struct Case {
    const char* text;
    uint32_t record;
    Vertex expected;
  };
  const Case cases[] = {
      {"z = p * q;", 0, {-1280, -1280, 12800}},
      {"z = 1 << 40;", 0, {-1280, -1280, INT_MIN}},
      {"z = 1 << 40;", 4095, {1279, 1279, INT_MIN}},
      {"xmid = 0.3;", 0, {-1319, -1280, 0}},     // the slot's 0.3 itself is subtracted
      {"main; x = k;", 7, {INT_MIN, -1280, 0}},  // k never assigned: not-a-number
  };
  for (const Case& c : cases) {
    ExpectOk(c.text);
    const Vertex& v = ChartVertices(chart)[c.record];
    EXPECT_EQ(v.x, c.expected.x) << c.text;
    EXPECT_EQ(v.y, c.expected.y) << c.text;
    EXPECT_EQ(v.z, c.expected.z) << c.text;
  }
}

TEST_F(PipelineTest, SettingsReadBackFromTheProgram) {
  struct Case {
    const char* text;
    int32_t SettingsBlock::*field;
    int32_t expected;
  };
  const Case cases[] = {
      {"pgran = 1;", &SettingsBlock::pgran, 2},      {"pgran = 500;", &SettingsBlock::pgran, 200},
      {"qgran = 7.9;", &SettingsBlock::qgran, 7},    {"tmax = -3;", &SettingsBlock::tmax, 0},
      {"tmax = 4.5;", &SettingsBlock::tmax, 4},      {"xmid = 0.3;", &SettingsBlock::xmid, 38},
      {"scale = -0.01;", &SettingsBlock::scale, -2},
  };
  for (const Case& c : cases) {
    ExpectOk(c.text);
    EXPECT_EQ(chart.working().*c.field, c.expected) << c.text;
  }
  ExpectOk("pgran = 5; qgran = 3;");
  EXPECT_EQ(ChartVertexCount(chart), 15u);
  ExpectOk("");  // every rebuild starts again from the defaults
  EXPECT_EQ(ChartVertexCount(chart), 4096u);
}

TEST_F(PipelineTest, UserVariablesCarryOverBetweenEvaluations) {
  ExpectOk("k = 0; main; k += 1; z = k;");
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Vertex> v = Vertices();
    for (int i : {0, 1, 2, 4095}) EXPECT_EQ(v[i].z, 128 * (i + 1));
    ASSERT_EQ(ReevaluateChart(&chart), kOk);  // the setup part re-initialises k
  }
  ExpectOk("main; k += 1; z = k;");  // k starts as not-a-number
  for (const Vertex& v : Vertices()) ASSERT_EQ(v.z, INT_MIN);

  ExpectOk("tmax = 5; while (k != k) k = 0; main; k += 1; z = k;");
  EXPECT_EQ(ChartVertices(chart)[4095].z, 4096 * 128);
  ASSERT_EQ(SetTimeStepCore(&chart, 1), kOk);
  EXPECT_EQ(ChartVertices(chart)[0].z, 4097 * 128);
  EXPECT_EQ(ChartVertices(chart)[4095].z, 8192 * 128);
}

TEST_F(PipelineTest, TimeStepSetsTAndEvaluatesOnlyWithATimeLength) {
  ExpectOk("tmax = 5; main; z = t;");
  ASSERT_EQ(SetTimeStepCore(&chart, 3), kOk);
  EXPECT_EQ(ChartVertices(chart)[10].z, 3 * 128);
  ExpectOk("z = t;");  // tmax 0: the step only redraws
  ASSERT_EQ(SetTimeStepCore(&chart, 3), kOk);
  EXPECT_EQ(ChartVertices(chart)[10].z, 0);
}

TEST_F(PipelineTest, ExecutionErrorKeepsEarlierRecordsNew) {
  ExpectOk("z = 5;");
  // Record 3 x 64 + 5 is the 198th vertex.
  RebuildResult r = RebuildChart(&chart, "k = 0; main; k += 1; z = k; if (k == 198) z = sqrt(-1);");
  EXPECT_EQ(r.error, kNegativeValue);
  EXPECT_FALSE(ChartReady(chart));
  std::vector<Vertex> v = Vertices();
  EXPECT_EQ(v[196].z, 197 * 128);
  EXPECT_EQ(v[197].z, 5 * 128);
  EXPECT_EQ(v[4095].z, 5 * 128);
}

TEST_F(PipelineTest, FailedCompilationIsNeverRun) {
  ExpectOk("tmax = 9; main; z = t;");
  ResizeChartFrame(&chart, 40, 30);
  RedrawChart(&chart);
  RebuildResult r = RebuildChart(&chart, "pgran = 200; qgran = 200; tmax = 9;\r\nz = (p;");
  EXPECT_EQ(r.error, kCloseParenExpected);
  EXPECT_GT(r.errorPos, 37u);
  EXPECT_FALSE(ChartReady(chart));
  EXPECT_EQ(chart.working().pgran, 64);  // directives of the failed program dropped
  std::vector<Vertex> before = Vertices();
  EXPECT_EQ(SetTimeStepCore(&chart, 4), kOk);  // nothing evaluates, nothing is drawn
  EXPECT_EQ(ReevaluateChart(&chart), kOk);
  std::vector<Vertex> after = Vertices();
  EXPECT_EQ(after.back().z, before.back().z);
  ExpectOk("z = 2;");  // and the next rebuild is whole again
  EXPECT_EQ(ChartVertices(chart)[100].z, 256);
}

TEST_F(PipelineTest, SamplesUseTheDefaultGridAndBecomeTheEvaluator) {
  ExpectOk("pgran = 20;");
  ShowSampleSurface(&chart, Sample::kBridge);
  EXPECT_TRUE(ChartReady(chart));
  ASSERT_EQ(ChartVertexCount(chart), 4096u);
  const Vertex& first = ChartVertices(chart)[0];
  EXPECT_EQ(first.x, -1280);
  EXPECT_EQ(first.y, -1280);
  EXPECT_EQ(first.z, 34);
  chart.working().tmax = 2;  // as accepted properties would
  EXPECT_EQ(SetTimeStepCore(&chart, 1), kOk);
  EXPECT_EQ(ChartVertices(chart)[0].z, 34);
}

TEST_F(PipelineTest, DrawsIntoTheFrameOnlyWhenThereIsOne) {
  ExpectOk("z = p;");
  EXPECT_EQ(ChartFrame(chart).pixels, nullptr);
  RedrawChart(&chart);  // no frame: nothing happens
  ResizeChartFrame(&chart, 0, 100);
  EXPECT_EQ(ChartFrame(chart).width, 0);
  ResizeChartFrame(&chart, 101, 80);
  EXPECT_EQ(ChartFrame(chart).width, 104);
  RedrawChart(&chart);
  int counts[3] = {};
  for (int i = 0; i < 104 * 80; ++i) ++counts[ChartFrame(chart).pixels[i]];
  EXPECT_GT(counts[kBackground], 0);
  EXPECT_GT(counts[kGrid], 0);
  EXPECT_GT(counts[kWire], 0);
  EXPECT_GE(ChartAllocatedBytes(chart), 104u * 80 + 2 * 4096 * 12);
}

TEST_F(PipelineTest, AllocationFailuresLeaveTheChartUsable) {
  ExpectOk("z = 3;");
  test_support::FilterAllocations([](size_t) { return false; });
  // The compiler workspace fails first: nothing at all changes.
  EXPECT_EQ(RebuildChart(&chart, "z = 4;").error, kNotEnoughMemory);
  EXPECT_TRUE(ChartReady(chart));
  EXPECT_EQ(ChartVertices(chart)[0].z, 3 * 128);
  // The vertex buffers for a larger grid fail: the chart is not ready.
  test_support::FilterAllocations([](size_t size) { return size < 100000; });
  EXPECT_EQ(RebuildChart(&chart, "pgran = 200; qgran = 200;").error, kNotEnoughMemory);
  EXPECT_FALSE(ChartReady(chart));
  EXPECT_EQ(SetTimeStepCore(&chart, 0), kOk);
  // Properties that grow the grid re-size before evaluating, or evaluate nothing.
  test_support::FilterAllocations(nullptr);
  ExpectOk("z = 3;");
  test_support::FilterAllocations([](size_t size) { return size < 100000; });
  chart.working().pgran = chart.working().qgran = 200;
  EXPECT_EQ(ReevaluateChart(&chart), kNotEnoughMemory);
  RedrawChart(&chart);
  test_support::FilterAllocations(nullptr);
  EXPECT_EQ(ReevaluateChart(&chart), kOk);
  EXPECT_EQ(ChartVertexCount(chart), 40000u);
  EXPECT_EQ(ChartVertices(chart)[39999].z, 3 * 128);
}

// A chart a failed run left with nothing to draw keeps its last picture
// while the window keeps its size; at a new size its frames show the
// background, never the old pixels read at the new width.
TEST_F(PipelineTest, FailedChartResizedShowsTheBackground) {
  ResizeChartFrame(&chart, 400, 300);
  ChartViewOptions view = CurrentChartView(chart);
  view.style.style = ViewStyle::kShaded;
  SetChartView(&chart, view);
  ExpectOk("z = p * q / 10;");
  ASSERT_NE(ChartFrame32(chart).pixels, nullptr);
  EXPECT_EQ(RebuildChart(&chart, "z = sqrt(p);").error, kNegativeValue);
  ASSERT_FALSE(ChartReady(chart));
  ResizeChartFrame(&chart, 330, 250);
  RedrawChart(&chart);  // nothing to draw
  EXPECT_EQ(ChartFrame32(chart).pixels, nullptr);
  const FrameBuffer& frame = ChartFrame(chart);
  const size_t bytes = size_t(frame.width) * frame.height;
  EXPECT_EQ(std::count(frame.pixels, frame.pixels + bytes, 0), static_cast<ptrdiff_t>(bytes));
  ExpectOk("z = p * q / 10;");  // drawn again in its style
  EXPECT_NE(ChartFrame32(chart).pixels, nullptr);
}

// A style whose frame cannot be had is not drawn, nor another style in its
// place: the chart keeps its style, its frame shows the background only and
// says why; with the memory back the style is drawn again.
TEST_F(PipelineTest, StyleWithoutMemoryIsNotReplacedByAnother) {
  ResizeChartFrame(&chart, 400, 300);
  ExpectOk("z = p * q / 10;");
  const FrameBuffer& frame = ChartFrame(chart);
  const size_t bytes = size_t(frame.width) * frame.height;
  ASSERT_GT(std::count(frame.pixels, frame.pixels + bytes, kWire), 0);
  ChartViewOptions view = CurrentChartView(chart);
  view.style.style = ViewStyle::kShaded;
  SetChartView(&chart, view);
  {
    test_support::RefuseAllocationsFrom refuse(100000);  // the 32-bit frame
    RedrawChart(&chart);
  }
  EXPECT_TRUE(ChartDrawFailed(chart));
  EXPECT_EQ(CurrentChartView(chart).style.style, ViewStyle::kShaded);
  EXPECT_EQ(ChartFrame32(chart).pixels, nullptr);
  EXPECT_EQ(std::count(frame.pixels, frame.pixels + bytes, 0), static_cast<ptrdiff_t>(bytes));
  RedrawChart(&chart);
  EXPECT_FALSE(ChartDrawFailed(chart));
  EXPECT_NE(ChartFrame32(chart).pixels, nullptr);
}

// The wire net drawn on the pool's threads (rows and columns apart, then
// merged) gives the frame DrawChart gives on one thread: views from several
// angles and zooms, the net running out of the frame, an odd frame width.
TEST(PipelineOnThreads, WireNetFramesAreTheSameAsOnOneThread) {
  WorkerPool pool(2);
  Chart one, two;
  two.pool = &pool;
  const std::string text = "pgran = 200; qgran = 180; main; z = sin(p) * q / 2;";
  for (Chart* c : {&one, &two}) {
    ResizeChartFrame(c, 301, 203);
    ASSERT_EQ(RebuildChart(c, text).error, kOk);
  }
  const ViewAngles views[] = {{0, 0}, {100, 60}, {700, 900}, {300, 200}};
  for (const ViewAngles& view : views) {
    for (double zoom : {1.0, 3.0}) {
      for (Chart* c : {&one, &two}) {
        c->view = view;
        ChartViewOptions options = CurrentChartView(*c);
        options.zoom.zoom = zoom;
        SetChartView(c, options);
        RedrawChart(c);
      }
      const FrameBuffer &a = ChartFrame(one), &b = ChartFrame(two);
      ASSERT_EQ(a.width, b.width);
      EXPECT_EQ(std::memcmp(a.pixels, b.pixels, size_t(a.width) * a.height), 0)
          << "alpha " << view.alpha << " beta " << view.beta << " zoom " << zoom;
    }
  }
}

// A height field shaded or with hidden lines, drawn in bands on the pool's
// threads, gives the frame one thread gives, byte for byte: views from
// several angles and zooms, the surface running out of the frame on every
// side or lying wholly outside it (wire segments crossing the bands and
// leaving the frame, empty bands), an odd
// frame width (cells at the right edge, whose groups of four must not reach
// into the next band's row).
TEST(PipelineOnThreads, StyledFramesAreTheSameAsOnOneThread) {
  WorkerPool pool(2);
  const std::string text = "pgran = 200; qgran = 180; main; z = sin(p) * q / 2;";
  for (ViewStyle style : {ViewStyle::kShaded, ViewStyle::kHiddenLines}) {
    Chart one, two;
    two.pool = &pool;
    for (Chart* c : {&one, &two}) {
      ChartViewOptions options = CurrentChartView(*c);
      options.style.style = style;
      SetChartView(c, options);
      ResizeChartFrame(c, 301, 203);
      ASSERT_EQ(RebuildChart(c, text).error, kOk);
    }
    const ViewAngles views[] = {{0, 0}, {100, 60}, {700, 900}, {300, 200}, {128, -200}};
    for (const ViewAngles& view : views) {
      // zoomed in, and shifted so that the surface lies wholly above or below
      // the frame (empty bands)
      for (ViewZoom zoom :
           {ViewZoom{1.0, 0.0, 0.0}, ViewZoom{3.0, 0.0, 0.0}, ViewZoom{8.0, 0.0, 0.0},
            ViewZoom{1.0, 0.0, 2.0}, ViewZoom{1.0, 0.1, -2.0}}) {
        for (Chart* c : {&one, &two}) {
          c->view = view;
          ChartViewOptions options = CurrentChartView(*c);
          options.zoom = zoom;
          SetChartView(c, options);
          RedrawChart(c);
        }
        const Frame32 &a = ChartFrame32(one), &b = ChartFrame32(two);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        EXPECT_EQ(std::memcmp(a.pixels, b.pixels, size_t(a.width) * a.height * 4), 0)
            << ViewStyleName(style) << " alpha " << view.alpha << " beta " << view.beta << " zoom "
            << zoom.zoom << " shift " << zoom.shiftY;
      }
    }
  }
}

}  // namespace
}  // namespace qurve

namespace qurve {
namespace {

// An execution error is placed at the operation that failed, through the
// cells' side table: in the setup part, in the per-vertex part (run by the
// native code, then found again by the interpreter), inside a loop and deep
// in an expression; a program that is left to the interpreter gives the
// same place.
TEST_F(PipelineTest, ExecutionErrorsArePlacedAtTheirOperation) {
  struct Case {
    const char* text;
    int error;
    bool inSetup;
    uint32_t line, column;
    const char* name;
  };
  const Case cases[] = {
      {"a = 1;\r\nb = 2 * sqrt(-a);\r\nmain\r\nz = b;", kNegativeValue, true, 2, 9, "sqrt"},
      {"z = 1;\r\nz = ln(q) * z;", kNegativeValue, false, 2, 5, "ln"},
      {"k = 0; s = 0;\r\nmain\r\nwhile (k < 3) {\r\n  k += 1;\r\n  s = s + lg(2 - k);\r\n}\r\nz = "
       "s;",
       kNegativeValue, false, 5, 11, "lg"},
      {"z = 1 + 2 * (3 - 4 / (p - p + 0 * q));", kDivisionByZero, false, 1, 20, "/"},
      {"z = p; z %= 0.5 + q - q;", kNonInteger, false, 1, 10, "%="},
  };
  int natively = 0;  // cases whose per-vertex part ran as native code
  for (const Case& c : cases) {
    RebuildResult r = RebuildChart(&chart, c.text);
    ASSERT_EQ(r.error, c.error) << c.text;
    ASSERT_TRUE(r.stop.known);
    EXPECT_EQ(r.stop.inSetup, c.inSetup) << c.text;
    natively += !c.inSetup && chart.walkCache.inOrder.memory != nullptr;
    ASSERT_TRUE(r.stop.placed) << c.text;
    EXPECT_EQ(r.stop.line, c.line) << c.text;
    EXPECT_EQ(r.stop.column, c.column) << c.text;
    EXPECT_EQ(r.stop.name, c.name);
    EXPECT_EQ(RunStopPlaceText(r.stop), "in line " + std::to_string(c.line) + ", column " +
                                            std::to_string(c.column) + " (" + c.name + ")");
    // The interpreter alone stops at the same cell.
    VertexSink sink{const_cast<Vertex*>(ChartVertices(chart)), chart.buffers.capacity};
    sink.interpreted = true;
    chart.executor.stopCell = kNone;
    EXPECT_EQ(EvaluateCompiled(&chart.executor, sink), c.error);
    EXPECT_EQ(chart.executor.stopCell, r.stop.cell) << c.text;
  }
  EXPECT_GE(natively, 2);
}

}  // namespace
}  // namespace qurve
