// Animation export against the work it cannot avoid: 101 frames of the sine
// formula over t, evaluated and drawn (a), then the same with every frame
// encoded into an animated GIF and the file written (b); in the wire net at
// two sizes, and in the shaded style at 800 x 600 as GIF, MP4 and WebM,
// each file's size kept as the counter "bytes".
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

// The shaded style without its colour bar (whose texts need the fonts of a
// GUI application); the wire net is the default look.
output::PictureLook LookOf(bool shaded) {
  output::PictureLook look;
  if (shaded) {
    look.style.style = ViewStyle::kShaded;
    look.style.colourBar = false;
  }
  return look;
}

void EvaluateAndDraw(benchmark::State& state, bool shaded) {
  auto chart = std::make_unique<Chart>();
  if (!SineOverTime(state, chart.get())) return;
  output::PictureFrame frame;
  const output::PictureLook look = LookOf(shaded);
  for (auto _ : state) {
    for (int32_t t = 0; t <= kLastStep; ++t) {
      EvaluateTimeStep(chart.get(), t);
      benchmark::DoNotOptimize(
          frame.Draw(CurrentChartScene(*chart), look, SizeOf(state)).constBits());
    }
  }
}

void Export(benchmark::State& state, output::PictureFormat format, bool shaded) {
  auto chart = std::make_unique<Chart>();
  if (!SineOverTime(state, chart.get())) return;
  std::string path =
      "/tmp/qurve-bench-" + std::to_string(::getpid()) + "." + output::FormatInfo(format).extension;
  output::AnimationSpec spec;
  spec.size = SizeOf(state);
  spec.last = kLastStep;
  spec.format = format;
  spec.look = LookOf(shaded);
  Chart* c = chart.get();
  output::AnimationHooks hooks{[c](int32_t step) { return EvaluateTimeStep(c, step); },
                               [c] { return CurrentChartScene(*c); },
                               {}};
  int64_t bytes = 0;
  for (auto _ : state) {
    output::AnimationResult r = output::ExportAnimation(path, spec, hooks);
    if (r.outcome != output::AnimationOutcome::kWritten) {
      state.SkipWithError(("export failed: " + r.message).c_str());
      break;
    }
    bytes = r.bytes;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  std::remove(path.c_str());
}

benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b, int size) {
  return b->Arg(size)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterExport() {
  using output::PictureFormat;
  for (int size : {200, 800}) {
    Timed(benchmark::RegisterBenchmark("Export/EvaluateAndDraw", EvaluateAndDraw, false), size);
    Timed(benchmark::RegisterBenchmark("Export/Gif", Export, PictureFormat::kGif, false), size);
  }
  Timed(benchmark::RegisterBenchmark("Export/Shaded/EvaluateAndDraw", EvaluateAndDraw, true), 800);
  Timed(benchmark::RegisterBenchmark("Export/Shaded/Gif", Export, PictureFormat::kGif, true), 800);
  Timed(benchmark::RegisterBenchmark("Export/Shaded/Mp4", Export, PictureFormat::kMp4, true), 800);
  Timed(benchmark::RegisterBenchmark("Export/Shaded/WebM", Export, PictureFormat::kWebm, true),
        800);
}

}  // namespace qurve::bench
