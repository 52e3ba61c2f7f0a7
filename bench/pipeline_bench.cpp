// A whole animation tick and compilation speed.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "bench/bench_support.h"
#include "compiler/diagnostics.h"
#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "evaluation/worker_pool.h"
#include "render/frame.h"
#include "render/styled.h"
#include "runtime/status.h"

namespace qurve::bench {
namespace {

// The chart of the tick: `z = sin(sqrt(p * p + q * q) - t / 4) * 2;` on a
// 200 x 200 grid in an 800 x 600 frame, and the 32-bit screen it is painted
// on; on one core, or on all as the program runs it.
struct TickChart {
  explicit TickChart(bool allCores) {
    static WorkerPool pool(ProcessorCount());
    if (allCores) chart->pool = &pool;
    RebuildResult r = RebuildChart(chart.get(),
                                   "pgran = 200; qgran = 200; tmax = 100;\r\n"
                                   "z = sin(sqrt(p * p + q * q) - t / 4) * 2;\r\n");
    ResizeChartFrame(chart.get(), 800, 600);
    ok = r.error == kOk && ChartReady(*chart);
  }
  // As the chart view paints: the 8-bit frame through the chart's colours
  // into 32-bit pixels in one pass, then a plain copy to the screen.
  void Paint() {
    const FrameBuffer& frame = ChartFrame(*chart);
    for (int32_t y = 0; y < frame.height; ++y)
      ExpandIndices(frame.pixels + size_t(y) * frame.width, size_t(frame.width), chart->colours,
                    reinterpret_cast<uint32_t*>(converted.scanLine(y)));
    QPainter painter(&screen);
    painter.drawImage(0, 0, converted);
  }
  std::unique_ptr<Chart> chart = std::make_unique<Chart>();
  QImage screen{800, 600, QImage::Format_ARGB32_Premultiplied};
  QImage converted{800, 600, QImage::Format_RGB32};
  int32_t step = 0;
  bool ok = false;
};

// One tick of the animation: the next time step (evaluate and draw) and the
// paint that shows it.
void TickBench(benchmark::State& state, bool allCores) {
  TickChart tick(allCores);
  if (!tick.ok) return state.SkipWithError("rebuild failed");
  for (auto _ : state) {
    SetTimeStepCore(tick.chart.get(), tick.step);
    tick.step = (tick.step + 1) % 101;
    tick.Paint();
  }
}

// The parts of a tick on all cores, each timed alone (wall time): the
// evaluation, the drawing into the frame, the paint.
enum class TickPart { kEvaluate, kDraw, kPaint };
void TickPartBench(benchmark::State& state, TickPart part) {
  using Clock = std::chrono::steady_clock;
  TickChart tick(true);
  if (!tick.ok) return state.SkipWithError("rebuild failed");
  for (auto _ : state) {
    const auto start = Clock::now();
    EvaluateTimeStep(tick.chart.get(), tick.step);
    const auto evaluated = Clock::now();
    RedrawChart(tick.chart.get());
    const auto drawn = Clock::now();
    tick.Paint();
    const auto painted = Clock::now();
    tick.step = (tick.step + 1) % 101;
    const Clock::duration took[] = {evaluated - start, drawn - evaluated, painted - drawn};
    state.SetIterationTime(std::chrono::duration<double>(took[static_cast<int>(part)]).count());
  }
}

void CompileBench(benchmark::State& state) {
  std::string text = LargeFormula();
  if (CompileFormula(text, 65536).error != kOk)
    return state.SkipWithError("the large formula does not compile");
  for (auto _ : state) benchmark::DoNotOptimize(CompileFormula(text, 65536).error);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The editor's check at every edit: a compilation with the places of the
// cells, then the six warnings. Beside Compile/Large it shows what the
// warnings add; the small formula is a typical typed one.
void CheckBench(benchmark::State& state, const std::string& text) {
  BufferSizes sizes{};  // the largest buffers, as Compile/Large has them
  for (auto field :
       {&BufferSizes::operatorSize, &BufferSizes::conversionSize, &BufferSizes::breakSize,
        &BufferSizes::executableSize, &BufferSizes::dataSize, &BufferSizes::stackSize})
    sizes.*field = kMaxBufferSize;
  if (CheckProgram(text, sizes).error != kOk)
    return state.SkipWithError("the formula does not compile");
  for (auto _ : state) benchmark::DoNotOptimize(CheckProgram(text, sizes).diagnostics.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

void RegisterPipeline() {
  benchmark::RegisterBenchmark("Tick/Sine/200", TickBench, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Tick/Sine/200/allcores", TickBench, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  const std::pair<const char*, TickPart> parts[] = {
      {"evaluate", TickPart::kEvaluate}, {"draw", TickPart::kDraw}, {"paint", TickPart::kPaint}};
  for (const auto& [name, part] : parts)
    benchmark::RegisterBenchmark((std::string("Tick/Sine/200/allcores/") + name).c_str(),
                                 TickPartBench, part)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  benchmark::RegisterBenchmark("Compile/Large", CompileBench)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Check/Large", CheckBench, LargeFormula())
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Check/Sine", CheckBench,
                               std::string("pgran = 200; qgran = 200; tmax = 100;\r\n"
                                           "z = sin(sqrt(p * p + q * q) - t / 4) * 2;\r\n"))
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace qurve::bench
