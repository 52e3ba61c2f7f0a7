#include "evaluation/pipeline.h"

#include <emmintrin.h>

#include <algorithm>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/diagnostics.h"
#include "config/settings.h"
#include "evaluation/grid.h"
#include "evaluation/settings_bridge.h"
#include "runtime/disassembler.h"
#include "runtime/fpu.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve {

namespace {

uint32_t ClampBufferSize(uint32_t size) { return std::clamp(size, kMinBufferSize, kMaxBufferSize); }

VertexSink Sink(const Chart& c) {
  return {VertexData(c.buffers), c.buffers.capacity, SurfaceData(c.buffers), c.leaveOutUndefined};
}

int EvaluateCompiledChart(Chart* c) {
  c->executor.friendly = c->friendly;
  c->executor.cancel = &c->cancel;
  VertexSink sink = Sink(*c);
  c->stoppedAt = 0;
  sink.stopped = &c->stoppedAt;
  return EvaluateCompiled(&c->executor, sink, &c->setupFailed, c->pool, &c->walkCache);
}

int EvaluateSampleChart(Chart* c) {
  EvaluateSample(c->sampleSurface, c->working(), Sink(*c), c->pool);
  return kOk;
}

// Calls the evaluator once the buffers hold the whole grid of the working
// settings; if they cannot be made to, nothing is evaluated.
int RunEvaluator(Chart* c) {
  if (GridCount(c->working()) > c->buffers.capacity &&
      !SizeVertexBuffers(&c->buffers, c->working()))
    return kNotEnoughMemory;
  return c->evaluator(c);
}

// DrawChart over the working settings' grid; skipped without a frame or when
// the buffers do not hold that grid.
ChartScene Scene(const Chart& c) {
  const SettingsBlock& s = c.working();
  return {VertexData(c.buffers),
          ProjectedData(c.buffers),
          s.pgran,
          s.qgran,
          s.scale,
          c.view.alpha,
          c.view.beta,
          DrawWireNet,
          nullptr,
          SurfaceData(c.buffers),
          AxisUnitsOf(s).zmid,
          c.leaveOutUndefined};
}

// The scene as the view shows it: in box proportions, the box made from the
// vertices (kept in the chart for the decorations); the plain scene when
// the box cannot be had.
ChartScene ViewScene(Chart* c) {
  const ChartScene scene = Scene(*c);
  const ViewProportions& p = c->viewOptions.proportions;
  if (p.kind == Proportions::kBox &&
      MakeBoxScene(scene, AxisUnitsOf(c->working()), p.boxHeight, &c->box))
    return c->box.scene;
  return scene;
}

// Below this many vertices a chart is drawn on one thread: waking another
// one costs more than it takes over.
constexpr uint32_t kPoolDrawVertices = 20000;

// The other styles draw into the 32-bit frame, which is made on first use
// at the 8-bit frame's size. A large grid shares the drawing among the
// pool's threads (up to eight).
bool DrawStyled(Chart* c, const Viewport& viewport) {
  Frame32& f = c->frame32;
  if ((f.width != c->frame.width || f.height != c->frame.height) &&
      !ResizeFrame32(&f, c->clientWidth, c->frame.height))
    return false;
  const ChartScene scene = ViewScene(c);
  DrawingThreads threads;
  const bool share =
      c->pool && c->pool->size() > 1 && GridCount(scene.pgran, scene.qgran) >= kPoolDrawVertices;
  if (share) {
    threads.parts = std::min(c->pool->size(), 8);
    threads.run = [c](const std::function<void(int)>& part) { c->pool->Run(part); };
  }
  return DrawStyledChart(scene, viewport, c->viewOptions.style, c->colours, &f,
                         share ? &threads : nullptr);
}

// to[k] = max(to[k], from[k]) for k in [first, end), first a multiple of 16.
void MergeMax(uint8_t* to, const uint8_t* from, size_t first, size_t end) {
  size_t k = first;
  for (; k + 16 <= end; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_max_epu8(a, b));
  }
  for (; k < end; ++k) to[k] = std::max(to[k], from[k]);
}

// The wire net's DrawChart on two of the pool's threads, with the same
// pixels: the vertices projected in two halves; then this thread clears the
// frame and draws the base grid, the axes and the rows of the net while the
// other draws the columns into a frame of their own; then the two frames
// merge, each pixel the larger index (background 0 < grid 1 < wire 2, so the
// wire covers the grid as when it is drawn after it). False, nothing drawn,
// without the memory for the second frame or with a vertex behind the eye.
bool DrawOnPool(Chart* c, const ChartScene& scene, const Viewport& viewport) {
  FrameBuffer& frame = c->frame;
  FrameBuffer& columns = c->columns;
  if ((columns.width != frame.width || columns.height != frame.height) &&
      (!ResizeFrame(&columns, c->clientWidth, frame.height) || columns.width != frame.width))
    return false;
  const ViewTrig trig = ComputeViewTrig(scene.alpha, scene.beta, scene.scale, viewport);
  const uint32_t count = static_cast<uint32_t>(GridCount(scene.pgran, scene.qgran));
  const uint32_t half = count / 2;
  uint32_t behind[2] = {0, 0};
  c->pool->Run([&](int part) {
    if (part == 0) behind[0] = ProjectVertices(trig, scene.vertices, half, scene.projected);
    if (part == 1)
      behind[1] =
          ProjectVertices(trig, scene.vertices + half, count - half, scene.projected + half);
  });
  // lines cut at the near plane are DrawChart's
  if (behind[0] + behind[1] > 0) return false;
  c->pool->Run([&](int part) {
    if (part == 0) {
      ClearFrame(&frame);
      SetPenColour(&frame, kGrid);
      DrawSceneLines(scene, trig, &frame);
      SetPenColour(&frame, kWire);
      for (int32_t j = 0; j < scene.qgran; ++j)
        DrawPolyline(&frame, scene.projected + static_cast<size_t>(j) * scene.pgran, scene.pgran,
                     1);
    } else if (part == 1) {
      ClearFrame(&columns);
      SetPenColour(&columns, kWire);
      for (int32_t i = 0; i < scene.pgran; ++i)
        DrawPolyline(&columns, scene.projected + i, scene.qgran, scene.pgran);
    }
  });
  const size_t bytes = size_t{static_cast<uint32_t>(frame.width)} * frame.height;
  const size_t middle = bytes / 2 & ~size_t{15};
  c->pool->Run([&](int part) {
    if (part == 0) MergeMax(frame.pixels, columns.pixels, 0, middle);
    if (part == 1) MergeMax(frame.pixels, columns.pixels, middle, bytes);
  });
  return true;
}

void Draw(Chart* c) {
  c->drawFailed = false;
  if (!c->viewOptions.drawFrame) return;
  if (!c->frame.pixels || GridCount(c->working()) > c->buffers.capacity) return;
  Viewport viewport = MakeViewport(c->viewOptions.zoom, c->frame.width, c->frame.height);
  if (c->viewOptions.style.style != ViewStyle::kWireNet) {
    if (DrawStyled(c, viewport)) return;
    // Without its memory the style is not drawn, nor another in its place:
    // the frames give their memory back and show the background.
    FreeFrame32(&c->frame32);
    ClearFrame(&c->frame);
    c->drawFailed = true;
    return;
  }
  const ChartScene scene = ViewScene(c);
  if (c->pool && c->pool->size() > 1 && scene.surfaceDrawer == DrawWireNet && !scene.holes &&
      GridCount(scene.pgran, scene.qgran) >= kPoolDrawVertices && DrawOnPool(c, scene, viewport))
    return;
  DrawChart(scene, viewport, &c->frame);
}

void Fit(Chart* c) {
  if (!c->frame.pixels || GridCount(c->working()) > c->buffers.capacity) return;
  int32_t margin = 0;
  PixelRect area = ChartPictureArea(*c, &margin);
  c->viewOptions.zoom = FitView(ViewScene(c), c->frame.width, c->frame.height, area, margin);
}

// The rebuild's and the sample's drawing: fitted first when asked.
void FitAndDraw(Chart* c) {
  if (c->viewOptions.fitAfterRebuild) Fit(c);
  Draw(c);
}

void SetTime(Chart* c, int32_t step) { c->arena.variables.t = FromLongDouble(fpu::Fild32(step)); }

void LoadDefaultSettings(Chart* c) { CopySettings(c->defaults, &c->working()); }

// The compiler workspace: Operator, Conversion and Break buffers carved from
// one block in this order.
CompilerBlock CarveWorkspace(const Block& block, const BufferSizes& sizes) {
  uint8_t* base = BlockData<uint8_t>(block);
  return {base,
          sizes.operatorSize,
          base + sizes.operatorSize,
          sizes.conversionSize,
          base + sizes.operatorSize + sizes.conversionSize,
          sizes.breakSize};
}

// The rebuild up to the compiled program: defaults, t = 0, settings to
// variables, buffers, compile, release of the workspace. The workspace is
// allocated before anything changes, so that a failure leaves the chart
// exactly as it was.
RebuildResult CompileStage(Chart* c, const std::string& text, std::vector<SlotName>* names,
                           uint32_t* codeCells) {
  BufferSizes sizes{};
  for (auto field :
       {&BufferSizes::operatorSize, &BufferSizes::conversionSize, &BufferSizes::breakSize,
        &BufferSizes::executableSize, &BufferSizes::dataSize, &BufferSizes::stackSize})
    sizes.*field = ClampBufferSize(c->bufferSizes.*field);
  if (text.size() >= UINT32_MAX) return {kNotEnoughMemory, 0};
  Block workspace;
  if (!ResizeBlock(&workspace, size_t{sizes.operatorSize} + sizes.conversionSize + sizes.breakSize))
    return {kNotEnoughMemory, 0};

  LoadDefaultSettings(c);
  SetTime(c, 0);
  SettingsToVariables(&c->arena);
  // Carving the run block replaces the previous program.
  c->ready = false;
  c->evaluator = nullptr;
  AllocateRunBlock(&c->arena, sizes.executableSize, sizes.dataSize, sizes.stackSize, &c->run);
  // c_str() supplies the terminating zero the compiler expects.
  CompileResult r =
      CompileProgram(reinterpret_cast<const uint8_t*>(text.c_str()),
                     static_cast<uint32_t>(text.size() + 1), CarveWorkspace(workspace, sizes),
                     c->run, &c->executor, {.names = names, .cellSpans = &c->cellSpans});
  FreeBlock(&workspace);
  if (codeCells) *codeCells = r.codeCells;
  return {r.error, r.errorPos};
}

// Whether the executor's stop cell is that of the error: the interpreter
// stopped there in this evaluation (a stack overflow at a load, the other
// errors at an operation). A cell left from an earlier run, such as a
// vertex left out before the error, fails the test or is of the same kind.
bool StopCellTells(const Chart& c, int status) {
  const Executor& e = c.executor;
  const uint32_t cells = static_cast<uint32_t>(c.cellSpans.size());
  if (e.stopCell >= cells) return false;
  return (e.code[e.stopCell] == kPrimLoad) == (status == kStackOverflow);
}

// The cell the failed evaluation of a rebuild stopped at. Where the native
// code ran, the rebuild's evaluation runs again from the same start (the
// text compiled anew, the settings back from it), the row of the vertex that
// failed and those after it through the interpreter, which gives the same
// bits and so stops at the same vertex with the same error, and tells the
// cell.
bool FindStopCell(Chart* c, const std::string& text, int status) {
  if (StopCellTells(*c, status)) return true;
  if (CompileStage(c, text, nullptr, nullptr).error != kOk) return false;
  VariablesToSettings(&c->arena);
  if (GridCount(c->working()) > c->buffers.capacity) return false;
  VertexSink sink = Sink(*c);
  sink.interpreted = true;
  sink.interpretFrom = c->stoppedAt;
  c->executor.stopCell = kNone;
  const int again = EvaluateCompiled(&c->executor, sink, &c->setupFailed, nullptr, &c->walkCache);
  return again == status && StopCellTells(*c, status);
}

// The operation at the stop cell, in the text and by line and column.
void PlaceStop(const Chart& c, const std::string& text, RunStop* stop) {
  const TextSpan at = c.cellSpans[c.executor.stopCell];
  if (at.offset == kNone || at.offset + at.length > text.size()) return;
  const TextPlace place = PlaceOf(text, at.offset);
  stop->placed = true;
  stop->operation = at;
  stop->line = place.line;
  stop->column = place.column;
  stop->cell = c.executor.stopCell;
  stop->name = text.substr(at.offset, at.length);
}

// A failed evaluation of the rebuild. Errors of the run itself say where it
// stopped: in the setup part, or at the vertex the walk left in p and q, and
// at which operation of the text.
RebuildResult EvaluationFailure(Chart* c, const std::string& text, int status) {
  RebuildResult r{status, 0};
  if (status >= kFirstExecutionError && status < kEvaluationCancelled) {
    // Where it stopped, before a run again (which a cancellation may cut
    // short) can move it.
    const FormulaVariables& v = c->arena.variables;
    r.stop.known = true;
    r.stop.inSetup = c->setupFailed;
    r.stop.p = v.p;
    r.stop.q = v.q;
    r.stop.t = v.t;
    if (FindStopCell(c, text, status)) PlaceStop(*c, text, &r.stop);
    c->setupFailed = r.stop.inSetup;
  }
  return r;
}

}  // namespace

std::string RunStopPlaceText(const RunStop& stop) {
  if (!stop.placed) return {};
  return "in line " + std::to_string(stop.line) + ", column " + std::to_string(stop.column) + " (" +
         stop.name + ")";
}

Chart::Chart() = default;
Chart::~Chart() { ReleaseChart(this); }

RebuildResult RebuildChart(Chart* chart, const std::string& crlfText) {
  RebuildResult r = CompileStage(chart, crlfText, nullptr, nullptr);
  if (r.error != kOk) return r;
  VariablesToSettings(&chart->arena);
  if (!SizeVertexBuffers(&chart->buffers, chart->working())) return {kNotEnoughMemory, 0};
  chart->evaluator = EvaluateCompiledChart;
  chart->executor.stopCell = kNone;
  if (int status = RunEvaluator(chart); status != kOk)
    return EvaluationFailure(chart, crlfText, status);
  FitAndDraw(chart);
  chart->ready = true;
  return {kOk, 0};
}

void ShowSampleSurface(Chart* chart, Sample sample) {
  static constexpr SampleSurfaceFn kSamples[] = {SampleBridge, SampleSine3D, SampleArcusTangent};
  LoadDefaultSettings(chart);
  if (!SizeVertexBuffers(&chart->buffers, chart->working())) {
    chart->ready = false;
    return;
  }
  SetTime(chart, 0);
  chart->sampleSurface = kSamples[static_cast<int>(sample)];
  chart->evaluator = EvaluateSampleChart;
  RunEvaluator(chart);
  FitAndDraw(chart);
  chart->ready = true;
}

int EvaluateTimeStep(Chart* chart, int32_t step) {
  if (!chart->ready) return kOk;
  SetTime(chart, step);
  return chart->working().tmax != 0 ? RunEvaluator(chart) : kOk;
}

int SetTimeStepCore(Chart* chart, int32_t step) {
  if (!chart->ready) return kOk;
  int status = EvaluateTimeStep(chart, step);
  Draw(chart);
  return status;
}

ChartScene CurrentChartScene(const Chart& chart) {
  const SettingsBlock& s = chart.working();
  bool whole = chart.ready && GridCount(s) <= chart.buffers.capacity;
  return {whole ? VertexData(chart.buffers) : nullptr,
          nullptr,
          s.pgran,
          s.qgran,
          s.scale,
          chart.view.alpha,
          chart.view.beta,
          DrawWireNet,
          nullptr,
          whole ? SurfaceData(chart.buffers) : nullptr,
          AxisUnitsOf(s).zmid,
          chart.leaveOutUndefined};
}

int ReevaluateChart(Chart* chart) {
  if (!chart->ready) return kOk;
  int status = RunEvaluator(chart);
  Draw(chart);
  return status;
}

void RedrawChart(Chart* chart) {
  if (chart->ready) Draw(chart);
}

bool ChartReady(const Chart& chart) { return chart.ready; }

bool ChartDrawFailed(const Chart& chart) { return chart.drawFailed; }

bool ChartShowsSample(const Chart& chart) { return chart.evaluator == EvaluateSampleChart; }

void ResizeChartFrame(Chart* chart, int width, int height) {
  if (!ResizeFrame(&chart->frame, width, height)) return;
  chart->clientWidth = width;
  // A 32-bit frame in use follows; one not in use is given up, and so is
  // one of a chart with nothing to draw again: the window then shows the
  // 8-bit frame's background, not old pixels read at the new size.
  if (!chart->ready || chart->viewOptions.style.style == ViewStyle::kWireNet ||
      !chart->viewOptions.drawFrame || !ResizeFrame32(&chart->frame32, width, height))
    FreeFrame32(&chart->frame32);
}

const ChartViewOptions& CurrentChartView(const Chart& chart) { return chart.viewOptions; }

void SetChartView(Chart* chart, const ChartViewOptions& view) { chart->viewOptions = view; }

PixelRect ChartPictureArea(const Chart& chart, int32_t* margin) {
  const StyleOptions& s = chart.viewOptions.style;
  int32_t w = chart.clientWidth, h = chart.frame.height;
  if (s.style == ViewStyle::kShaded && s.colourBar) w -= ColourBarReserve(s.pixelRatio);
  // room for the axis values outside the grid
  *margin = static_cast<int32_t>(std::min(w, h) * 0.04 + 14 * s.pixelRatio);
  return {0, 0, std::max(w, 1), std::max(h, 1)};
}

void FitChart(Chart* chart) {
  if (chart->ready) Fit(chart);
}

SurfaceCoverage ChartCoverage(const Chart& chart) {
  if (!chart.ready || !chart.frame.pixels || GridCount(chart.working()) > chart.buffers.capacity)
    return {};
  int32_t margin = 0;
  const PixelRect area = ChartPictureArea(chart, &margin);
  return MeasureCoverage(
      Scene(chart), MakeViewport(chart.viewOptions.zoom, chart.frame.width, chart.frame.height),
      area);
}

const Frame32& ChartFrame32(const Chart& chart) { return chart.frame32; }

HeightRange ChartHeightRange(const Chart& chart) {
  uint32_t count = GridCount(chart.working());
  if (!chart.ready || count > chart.buffers.capacity) return {0, 0};
  return SurfaceHeightRange(Scene(chart));
}

const FrameBuffer& ChartFrame(const Chart& chart) { return chart.frame; }

int32_t ChartClientWidth(const Chart& chart) { return chart.clientWidth; }

uint32_t ChartVertexCount(const Chart& chart) {
  return static_cast<uint32_t>(GridCount(chart.working()));
}

uint64_t ChartAllocatedBytes(const Chart& chart) {
  const RunBlock& r = chart.run;
  const Frame32& f = chart.frame32;
  return uint64_t{chart.buffers.vertices.size} + chart.buffers.projected.size +
         chart.buffers.surface.size + chart.frame.pixelBlock.size + chart.columns.pixelBlock.size +
         f.pixelBlock.size + f.depthBlock.size + f.vertexDepthBlock.size +
         f.wireFrame.pixelBlock.size + chart.box.vertexBlock.size + r.executableSize + r.dataSize +
         r.stackSize;
}

const Vertex* ChartVertices(const Chart& chart) { return VertexData(chart.buffers); }

const SurfacePoint* ChartSurface(const Chart& chart) { return SurfaceData(chart.buffers); }

uint32_t ChartUndefinedCount(const Chart& chart) {
  const uint64_t count = GridCount(chart.working());
  if (!chart.ready || count > chart.buffers.capacity) return 0;
  return UndefinedCount(SurfaceData(chart.buffers), static_cast<uint32_t>(count));
}

SurfaceRanges ChartSurfaceRanges(const Chart& chart) {
  const uint64_t count = GridCount(chart.working());
  if (!chart.ready || count > chart.buffers.capacity) return SurfaceRanges{};
  return SurfaceRangesOf(SurfaceData(chart.buffers), static_cast<uint32_t>(count));
}

ChartDecorations MakeChartDecorations(const Chart& chart, bool axisValues) {
  if (!chart.ready || !chart.frame.pixels || GridCount(chart.working()) > chart.buffers.capacity)
    return {};
  const bool box = chart.viewOptions.proportions.kind == Proportions::kBox && chart.box.scene.box;
  return PictureDecorations(
      box ? chart.box.scene : Scene(chart),
      MakeViewport(chart.viewOptions.zoom, chart.frame.width, chart.frame.height),
      chart.viewOptions.style, axisValues, AxisUnitsOf(chart.working()), chart.clientWidth,
      chart.frame.height);
}

RebuildResult CompileChartListing(Chart* chart, const std::string& crlfText, std::string* listing) {
  std::vector<SlotName> names;
  uint32_t cells = 0;
  RebuildResult r = CompileStage(chart, crlfText, &names, &cells);
  if (r.error == kOk) *listing = Disassemble(chart->arena, chart->run.executable, cells, names);
  return r;
}

void ReleaseChart(Chart* chart) {
  ReleaseWalkCache(&chart->walkCache);
  FreeVertexBuffers(&chart->buffers);
  FreeFrame(&chart->frame);
  FreeFrame(&chart->columns);
  FreeFrame32(&chart->frame32);
  FreeBlock(&chart->box.vertexBlock);
  chart->box.scene = {};
  chart->evaluator = nullptr;
  chart->ready = false;
}

}  // namespace qurve
