// A whole animation tick and compilation speed.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "bench/bench_support.h"
#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "evaluation/worker_pool.h"
#include "render/frame.h"
#include "runtime/status.h"

namespace qurve::bench {
namespace {

// One tick of the animation: the next time step (evaluate and draw) and the
// paint that shows it; on one core, or on all as the program runs it.
void TickBench(benchmark::State& state, bool allCores) {
  auto chart = std::make_unique<Chart>();
  static WorkerPool pool(ProcessorCount());
  if (allCores) chart->pool = &pool;
  RebuildResult r = RebuildChart(chart.get(),
                                 "pgran = 200; qgran = 200; tmax = 100;\r\n"
                                 "z = sin(sqrt(p * p + q * q) - t / 4) * 2;\r\n");
  ResizeChartFrame(chart.get(), 800, 600);
  if (r.error != kOk || !ChartReady(*chart)) return state.SkipWithError("rebuild failed");
  QImage screen(800, 600, QImage::Format_ARGB32_Premultiplied);
  int32_t step = 0;
  for (auto _ : state) {
    SetTimeStepCore(chart.get(), step);
    step = (step + 1) % 101;
    const FrameBuffer& frame = ChartFrame(*chart);
    QImage image(frame.pixels, frame.width, frame.height, frame.width, QImage::Format_Indexed8);
    image.setColorTable({chart->colours.background, chart->colours.grid, chart->colours.wire});
    QPainter painter(&screen);
    painter.drawImage(0, 0, image);
  }
}

void CompileBench(benchmark::State& state) {
  std::string text = LargeFormula();
  if (CompileFormula(text, 65536).error != kOk)
    return state.SkipWithError("the large formula does not compile");
  for (auto _ : state) benchmark::DoNotOptimize(CompileFormula(text, 65536).error);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

void RegisterPipeline() {
  benchmark::RegisterBenchmark("Tick/Sine/200", TickBench, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Tick/Sine/200/allcores", TickBench, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Compile/Large", CompileBench)->Unit(benchmark::kMicrosecond);
}

}  // namespace qurve::bench
