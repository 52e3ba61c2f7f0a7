// Drawing: DrawChart against QPainter on the same projected polylines, and
// presenting the finished frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <vector>

#include "bench/bench_support.h"
#include "config/settings.h"
#include "evaluation/grid.h"
#include "evaluation/pipeline.h"
#include "render/frame.h"
#include "render/scene.h"
#include "render/styled.h"

namespace qurve::bench {
namespace {

// The colours of a frame as a new program shows them.
const ChartColours kColours = ChartColoursOf(DefaultConfigBlock());

constexpr int kWidth = 800, kHeight = 600;

// The Sine 3D sample over an n x n grid, as vertices.
std::vector<Vertex> SineVertices(int32_t n) {
  SettingsBlock s = DefaultSettingsBlock();
  s.pgran = n;
  s.qgran = n;
  std::vector<Vertex> v(size_t(n) * n);
  EvaluateSample(SampleSine3D, s, {v.data(), static_cast<uint32_t>(v.size())});
  return v;
}

struct ChartFixture {
  explicit ChartFixture(int32_t n) : n(n), vertices(SineVertices(n)), projected(vertices.size()) {
    ResizeFrame(&frame, kWidth, kHeight);
    scene = {vertices.data(), projected.data(), n, n, 20 * 128, 128, 128, DrawWireNet};
  }
  ~ChartFixture() { FreeFrame(&frame); }
  int32_t n;
  std::vector<Vertex> vertices;
  std::vector<ProjectedPoint> projected;
  FrameBuffer frame{};
  ChartScene scene{};
};

void DrawChartBench(benchmark::State& state) {
  ChartFixture c(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    DrawChart(c.scene, &c.frame);
    benchmark::DoNotOptimize(c.frame.pixels);
    benchmark::ClobberMemory();
  }
}

// The parts of DrawChart on their own: the projection of every vertex, the
// clearing, and the wire net over points projected in advance.
void ProjectBench(benchmark::State& state) {
  ChartFixture c(static_cast<int32_t>(state.range(0)));
  ViewTrig t = ComputeViewTrig(128, 128, 20 * 128, c.frame.width, c.frame.height);
  for (auto _ : state) {
    ProjectVertices(t, c.vertices.data(), static_cast<uint32_t>(c.vertices.size()),
                    c.projected.data());
    benchmark::DoNotOptimize(c.projected.data());
    benchmark::ClobberMemory();
  }
}

void ClearBench(benchmark::State& state) {
  ChartFixture c(2);
  for (auto _ : state) {
    ClearFrame(&c.frame);
    benchmark::DoNotOptimize(c.frame.pixels);
    benchmark::ClobberMemory();
  }
}

void WireNetBench(benchmark::State& state) {
  ChartFixture c(static_cast<int32_t>(state.range(0)));
  DrawChart(c.scene, &c.frame);
  SetPenColour(&c.frame, kWire);
  for (auto _ : state) {
    DrawWireNet(c.projected.data(), c.n, c.n, &c.frame);
    benchmark::DoNotOptimize(c.frame.pixels);
    benchmark::ClobberMemory();
  }
}

// QPainter gets the projection done in advance and its polylines laid out
// as point arrays: only the clearing and the lines are timed.
void QPainterBench(benchmark::State& state) {
  ChartFixture c(static_cast<int32_t>(state.range(0)));
  const int32_t n = c.n;
  ViewTrig t = ComputeViewTrig(128, 128, 20 * 128, c.frame.width, c.frame.height);
  ProjectVertices(t, c.vertices.data(), static_cast<uint32_t>(c.vertices.size()),
                  c.projected.data());
  std::vector<QPoint> rows, columns, scene;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      rows.emplace_back(c.projected[j * n + i].x, c.projected[j * n + i].y);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      columns.emplace_back(c.projected[j * n + i].x, c.projected[j * n + i].y);
  for (const auto& line : SceneLines)
    for (const auto& end : line) {
      ProjectedPoint p = ProjectScenePoint(t, end[0], end[1]);
      scene.emplace_back(p.x, p.y);
    }
  QImage image(c.frame.width, c.frame.height, QImage::Format_RGB32);
  QPen grid(QColor::fromRgb(kColours.grid), 1), wire(QColor::fromRgb(kColours.wire), 1);
  QColor background = QColor::fromRgb(kColours.background);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(image.rect(), background);
    painter.setPen(grid);
    painter.drawLines(scene.data(), static_cast<int>(scene.size() / 2));
    painter.setPen(wire);
    for (int32_t k = 0; k < n; ++k) {
      painter.drawPolyline(rows.data() + k * n, n);
      painter.drawPolyline(columns.data() + k * n, n);
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// What the chart view does at every paint: the Indexed8 frame with its
// three-colour table drawn into the window's (32-bit) backing store.
void PresentBench(benchmark::State& state) {
  ChartFixture c(200);
  DrawChart(c.scene, &c.frame);
  QImage screen(c.frame.width, c.frame.height, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QImage image(c.frame.pixels, c.frame.width, c.frame.height, c.frame.width,
                 QImage::Format_Indexed8);
    image.setColorTable({kColours.background, kColours.grid, kColours.wire});
    QPainter painter(&screen);
    painter.drawImage(0, 0, image);
    painter.end();
    benchmark::DoNotOptimize(screen.constBits());
  }
}

// The alternative: our own conversion through the three colours into a
// kept 32-bit image, which then goes to the backing store as a plain copy.
void PresentConvertedBench(benchmark::State& state) {
  ChartFixture c(200);
  DrawChart(c.scene, &c.frame);
  QImage screen(c.frame.width, c.frame.height, QImage::Format_ARGB32_Premultiplied);
  QImage converted(c.frame.width, c.frame.height, QImage::Format_RGB32);
  const ChartColours colours = kColours;
  for (auto _ : state) {
    for (int32_t y = 0; y < c.frame.height; ++y)
      ExpandIndices(c.frame.pixels + size_t(y) * c.frame.width, size_t(c.frame.width), colours,
                    reinterpret_cast<uint32_t*>(converted.scanLine(y)));
    QPainter painter(&screen);
    painter.drawImage(0, 0, converted);
    painter.end();
    benchmark::DoNotOptimize(screen.constBits());
  }
}

}  // namespace

void RegisterDrawing() {
  benchmark::RegisterBenchmark("Draw/DrawChart", DrawChartBench)
      ->Arg(64)
      ->Arg(200)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Draw/Parts/Project", ProjectBench)
      ->Arg(200)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Draw/Parts/Clear", ClearBench)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Draw/Parts/WireNet", WireNetBench)
      ->Arg(200)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Draw/QPainter", QPainterBench)
      ->Arg(64)
      ->Arg(200)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Present/Indexed8ToScreen", PresentBench)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Present/OwnConversion", PresentConvertedBench)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace qurve::bench
