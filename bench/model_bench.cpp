// Model export against the chart it comes from: a 200 x 200 surface
// evaluated and drawn (the wire net at 800 x 600) (a), then the same surface
// made into a mesh and encoded as binary STL or glTF binary, in memory
// (argument 0) and with the file written as every file is, synced to disk
// (argument 1) (b), each file's size kept as the counter "bytes".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QSize>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "evaluation/pipeline.h"
#include "io/file_io.h"
#include "output/chart_picture.h"
#include "output/model_file.h"
#include "runtime/status.h"

namespace qurve::bench {
namespace {

bool Ripple(benchmark::State& state, Chart* chart) {
  RebuildResult r = RebuildChart(chart,
                                 "pgran = 200; qgran = 200; tmax = 1;\r\n"
                                 "z = 6 * cos(sqrt(p * p + q * q)) * exp(0 - sqrt(p * p + q * q) "
                                 "/ 6);\r\n");
  if (r.error != kOk || !ChartReady(*chart)) {
    state.SkipWithError("rebuild failed");
    return false;
  }
  return true;
}

void ModelEvaluateAndDraw(benchmark::State& state) {
  auto chart = std::make_unique<Chart>();
  if (!Ripple(state, chart.get())) return;
  output::PictureFrame frame;
  for (auto _ : state) {
    EvaluateTimeStep(chart.get(), 0);
    benchmark::DoNotOptimize(
        frame.Draw(CurrentChartScene(*chart), output::PictureLook(), QSize(800, 600)).constBits());
  }
}

void ModelExport(benchmark::State& state, output::ModelFormat format) {
  auto chart = std::make_unique<Chart>();
  if (!Ripple(state, chart.get())) return;
  const std::string path = "/tmp/qurve-bench-" + std::to_string(::getpid()) + "." +
                           output::ModelFormatInfoOf(format).extension;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string data, error;
    if (!output::EncodeChartModel(*chart, {format, {}}, &data, &error) ||
        (state.range(0) == 1 && !io::WriteWholeFile(path, data).ok())) {
      state.SkipWithError(("export failed: " + error).c_str());
      break;
    }
    bytes = data.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  std::remove(path.c_str());
}

benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b) {
  return b->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterModels() {
  Timed(benchmark::RegisterBenchmark("Model/EvaluateAndDraw", ModelEvaluateAndDraw));
  for (int file : {0, 1}) {
    Timed(benchmark::RegisterBenchmark("Model/Stl", ModelExport, output::ModelFormat::kStl))
        ->Arg(file);
    Timed(benchmark::RegisterBenchmark("Model/Glb", ModelExport, output::ModelFormat::kGlb))
        ->Arg(file);
  }
}

}  // namespace qurve::bench
