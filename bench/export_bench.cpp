// Animation export against the work it cannot avoid: 101 frames of the sine
// formula over t, evaluated and drawn (a), then the same with every frame
// encoded into an animated GIF and the file written (b).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QSize>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "output/animation.h"
#include "output/chart_picture.h"
#include "runtime/status.h"

namespace qurve::bench {
namespace {

constexpr int32_t kLastStep = 100;  // 101 frames

bool SineOverTime(benchmark::State& state, Chart* chart) {
  RebuildResult r = RebuildChart(chart,
                                 "pgran = 200; qgran = 200; tmax = 100;\r\n"
                                 "z = sin(sqrt(p * p + q * q) - t / 4) * 2;\r\n");
  if (r.error != kOk || !ChartReady(*chart)) {
    state.SkipWithError("rebuild failed");
    return false;
  }
  return true;
}

QSize SizeOf(const benchmark::State& state) {
  return state.range(0) == 200 ? QSize(200, 200) : QSize(800, 600);
}

void EvaluateAndDraw(benchmark::State& state) {
  auto chart = std::make_unique<Chart>();
  if (!SineOverTime(state, chart.get())) return;
  output::PictureFrame frame;
  for (auto _ : state) {
    for (int32_t t = 0; t <= kLastStep; ++t) {
      EvaluateTimeStep(chart.get(), t);
      benchmark::DoNotOptimize(frame.Draw(CurrentChartScene(*chart), SizeOf(state)).constBits());
    }
  }
}

void ExportGif(benchmark::State& state) {
  auto chart = std::make_unique<Chart>();
  if (!SineOverTime(state, chart.get())) return;
  std::string path = "/tmp/qurve-bench-" + std::to_string(::getpid()) + ".gif";
  output::AnimationSpec spec{SizeOf(state), 0, kLastStep, output::PictureFormat::kGif, 3, {}, {}};
  Chart* c = chart.get();
  output::AnimationHooks hooks{[c](int32_t step) { return EvaluateTimeStep(c, step); },
                               [c] { return CurrentChartScene(*c); },
                               {}};
  for (auto _ : state) {
    output::AnimationResult r = output::ExportAnimation(path, spec, hooks);
    if (r.outcome != output::AnimationOutcome::kWritten) {
      state.SkipWithError("export failed");
      break;
    }
  }
  std::remove(path.c_str());
}

}  // namespace

void RegisterExport() {
  for (int size : {200, 800}) {
    benchmark::RegisterBenchmark("Export/EvaluateAndDraw", EvaluateAndDraw)
        ->Arg(size)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Export/Gif", ExportGif)
        ->Arg(size)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace qurve::bench
