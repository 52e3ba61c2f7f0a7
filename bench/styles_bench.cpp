// The view styles: hidden lines and shaded cells against the wire net's
// DrawChart on the same grid and frame, shaded against QPainter filling the
// same projected quads, and a whole shaded tick.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "config/settings.h"
#include "evaluation/grid.h"
#include "evaluation/pipeline.h"
#include "evaluation/worker_pool.h"
#include "render/styled.h"
#include "runtime/status.h"

namespace qurve::bench {
namespace {

constexpr ChartColours kColours = {0xFF000080u, 0xFFFFFF00u, 0xFF00FF00u};

// The Sine 3D sample over a 200 x 200 grid in a frame of the given size.
struct StyleFixture {
  StyleFixture(int32_t w, int32_t h) {
    SettingsBlock settings = DefaultSettingsBlock();
    settings.pgran = settings.qgran = 200;
    vertices.resize(200 * 200);
    projected.resize(vertices.size());
    EvaluateSample(SampleSine3D, settings, {vertices.data(), uint32_t(vertices.size())});
    scene = {vertices.data(), projected.data(), 200, 200, 20 * 128, 128, 128, DrawWireNet};
    ResizeFrame32(&frame, w, h);
    ResizeFrame(&frame8, w, h);
  }
  ~StyleFixture() {
    FreeFrame32(&frame);
    FreeFrame(&frame8);
  }
  std::vector<Vertex> vertices;
  std::vector<ProjectedPoint> projected;
  ChartScene scene{};
  Frame32 frame;
  FrameBuffer frame8{};
};

void WireNetBench(benchmark::State& state) {
  StyleFixture f(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    DrawChart(f.scene, &f.frame8);
    benchmark::DoNotOptimize(f.frame8.pixels);
    benchmark::ClobberMemory();
  }
}

// `threads` 0: on the calling thread alone; otherwise shared among that
// many of a worker pool's threads as the chart shares it.
void StyleBench(benchmark::State& state, ViewStyle style, int threads) {
  StyleFixture f(int32_t(state.range(0)), int32_t(state.range(1)));
  StyleOptions o;
  o.style = style;
  Viewport v = PlainViewport(f.frame.width, f.frame.height);
  std::unique_ptr<WorkerPool> pool;
  DrawingThreads shared;
  if (threads > 0) {
    pool = std::make_unique<WorkerPool>(threads);
    shared.parts = pool->size();
    shared.run = [&](const std::function<void(int)>& part) { pool->Run(part); };
  }
  for (auto _ : state) {
    DrawStyledChart(f.scene, v, o, kColours, &f.frame, threads > 0 ? &shared : nullptr);
    benchmark::DoNotOptimize(f.frame.pixels);
    benchmark::ClobberMemory();
  }
}

// QPainter fills the same cells, projected in advance, in the colours the
// shaded drawing gave them, aliased, back to front by nothing (as the cells
// come): only the clearing and the filling are timed.
void QPainterQuadsBench(benchmark::State& state) {
  StyleFixture f(int32_t(state.range(0)), int32_t(state.range(1)));
  StyleOptions o;
  o.style = ViewStyle::kShaded;
  o.colourBar = false;
  DrawStyledChart(f.scene, PlainViewport(f.frame.width, f.frame.height), o, kColours, &f.frame);
  std::vector<QPoint> quads;
  std::vector<QColor> colours;
  for (int32_t j = 0; j + 1 < 200; ++j)
    for (int32_t i = 0; i + 1 < 200; ++i) {
      size_t k = size_t(j) * 200 + i;
      const ProjectedPoint* p = f.projected.data();
      for (size_t c : {k, k + 1, k + 201, k + 200}) quads.emplace_back(p[c].x, p[c].y);
      // the colour the cell's centre got, near enough for the cost
      int32_t cx = (p[k].x + p[k + 201].x) / 2, cy = (p[k].y + p[k + 201].y) / 2;
      bool inside = cx >= 0 && cy >= 0 && cx < f.frame.width && cy < f.frame.height;
      colours.push_back(QColor::fromRgb(inside ? f.frame.pixels[size_t(cy) * f.frame.width + cx]
                                               : kColours.wire));
    }
  QImage image(f.frame.width, f.frame.height, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.fillRect(image.rect(), QColor::fromRgb(kColours.background));
    for (size_t q = 0; q < colours.size(); ++q) {
      painter.setBrush(colours[q]);
      painter.drawConvexPolygon(quads.data() + 4 * q, 4);
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// One animation tick in the shaded style: the next time step (evaluate and
// draw) and the paint of the 32-bit frame into a 32-bit backing store, in
// True or box proportions (the box made from the new vertices at each tick),
// as drawn at first or fitted to the chart (both then fill it alike).
void ShadedTickBench(benchmark::State& state, Proportions proportions, bool fit) {
  auto chart = std::make_unique<Chart>();
  ChartViewOptions view;
  view.style.style = ViewStyle::kShaded;
  view.proportions.kind = proportions;
  view.fitAfterRebuild = fit;
  SetChartView(chart.get(), view);
  int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  ResizeChartFrame(chart.get(), w, h);
  RebuildResult r = RebuildChart(chart.get(),
                                 "pgran = 200; qgran = 200; tmax = 100;\r\n"
                                 "z = sin(sqrt(p * p + q * q) - t / 4) * 2;\r\n");
  if (r.error != kOk || !ChartReady(*chart)) return state.SkipWithError("rebuild failed");
  QImage screen(w, h, QImage::Format_ARGB32_Premultiplied);
  int32_t step = 0;
  for (auto _ : state) {
    SetTimeStepCore(chart.get(), step);
    step = (step + 1) % 101;
    const Frame32& f = ChartFrame32(*chart);
    QImage image(reinterpret_cast<const uchar*>(f.pixels), f.width, f.height, f.width * 4,
                 QImage::Format_RGB32);
    QPainter painter(&screen);
    painter.drawImage(0, 0, image);
  }
}

}  // namespace

void RegisterStyles() {
  for (auto [w, h] : {std::pair{800, 600}, std::pair{1600, 1200}}) {
    benchmark::RegisterBenchmark("Style/WireNet/200", WireNetBench)
        ->Args({w, h})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Style/HiddenLines/200", StyleBench, ViewStyle::kHiddenLines, 0)
        ->Args({w, h})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Style/HiddenLinesTwoThreads/200", StyleBench,
                                 ViewStyle::kHiddenLines, 2)
        ->Args({w, h})
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    // wall time: the two-thread drawing's CPU time would count one thread
    benchmark::RegisterBenchmark("Style/Shaded/200", StyleBench, ViewStyle::kShaded, 0)
        ->Args({w, h})
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Style/ShadedTwoThreads/200", StyleBench, ViewStyle::kShaded, 2)
        ->Args({w, h})
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Style/QPainterQuads/200", QPainterQuadsBench)
        ->Args({w, h})
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Tick/Shaded/200", ShadedTickBench, Proportions::kTrue, false)
        ->Args({w, h})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Tick/ShadedBox/200", ShadedTickBench, Proportions::kBox, false)
        ->Args({w, h})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Tick/ShadedFitted/200", ShadedTickBench, Proportions::kTrue, true)
        ->Args({w, h})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Tick/ShadedBoxFitted/200", ShadedTickBench, Proportions::kBox,
                                 true)
        ->Args({w, h})
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace qurve::bench
