#include "evaluation/pipeline.h"

#include <algorithm>
#include <vector>

#include "compiler/compiler.h"
#include "config/settings.h"
#include "evaluation/grid.h"
#include "evaluation/settings_bridge.h"
#include "runtime/disassembler.h"
#include "runtime/fpu.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve {

namespace {

struct ChartState;
using EvaluatorFn = int (*)(ChartState* chart);

// The one chart of the process: its buffers, the compiled program's run
// state and the evaluator that re-evaluations call.
struct ChartState {
  VertexBuffers buffers{};
  FrameBuffer frame{};
  Frame32 frame32{};
  int32_t clientWidth = 0;  // the frame's width before rounding
  ChartViewOptions view{};
  RunBlock run{};
  Executor executor{};
  EvaluatorFn evaluator = nullptr;
  SampleSurfaceFn sampleSurface = nullptr;
  // A good evaluator is in place: the last rebuild succeeded or a sample was
  // shown since. A failed rebuild may leave a half-compiled program and
  // settings that do not match the buffers, so nothing re-evaluates then.
  bool ready = false;
  bool setupFailed = false;  // the last compiled evaluation stopped in its setup part
};

ChartState chart;

uint32_t ClampBufferSize(uint32_t size) { return std::clamp(size, kMinBufferSize, kMaxBufferSize); }

VertexSink Sink(const ChartState& c) { return {VertexData(c.buffers), c.buffers.capacity}; }

int EvaluateCompiledChart(ChartState* c) {
  return EvaluateCompiled(&c->executor, Sink(*c), &c->setupFailed);
}

int EvaluateSampleChart(ChartState* c) {
  EvaluateSample(c->sampleSurface, Sink(*c));
  return kOk;
}

// Calls the evaluator once the buffers hold the whole grid of the working
// settings; if they cannot be made to, nothing is evaluated.
int RunEvaluator(ChartState* c) {
  if (GridCount(workingSettings) > c->buffers.capacity && !SizeVertexBuffers(&c->buffers))
    return kNotEnoughMemory;
  return c->evaluator(c);
}

// DrawChart over the working settings' grid; skipped without a frame or when
// the buffers do not hold that grid.
ChartScene Scene(const ChartState& c) {
  return {VertexData(c.buffers), ProjectedData(c.buffers), workingSettings.pgran,
          workingSettings.qgran, workingSettings.scale, viewAngles.alpha, viewAngles.beta,
          DrawWireNet};
}

// The other styles draw into the 32-bit frame, which is made on first use
// at the 8-bit frame's size; without its memory the wire net is drawn.
bool DrawStyled(ChartState* c, const Viewport& viewport) {
  Frame32& f = c->frame32;
  if ((f.width != c->frame.width || f.height != c->frame.height) &&
      !ResizeFrame32(&f, c->clientWidth, c->frame.height))
    return false;
  ChartColours colours{FrameColour(kBackground), FrameColour(kGrid), FrameColour(kWire)};
  return DrawStyledChart(Scene(*c), viewport, c->view.style, colours, &f);
}

void Draw(ChartState* c) {
  if (!c->frame.pixels || GridCount(workingSettings) > c->buffers.capacity) return;
  Viewport viewport = MakeViewport(c->view.zoom, c->frame.width, c->frame.height);
  if (c->view.style.style != ViewStyle::kWireNet && DrawStyled(c, viewport)) return;
  c->view.style.style = ViewStyle::kWireNet;
  DrawChart(Scene(*c), viewport, &c->frame);
}

void Fit(ChartState* c) {
  if (!c->frame.pixels || GridCount(workingSettings) > c->buffers.capacity) return;
  int32_t margin = 0;
  PixelRect area = ChartPictureArea(&margin);
  c->view.zoom = FitView(Scene(*c), c->frame.width, c->frame.height, area, margin);
}

// The rebuild's and the sample's drawing: fitted first when asked.
void FitAndDraw(ChartState* c) {
  if (c->view.fitAfterRebuild) Fit(c);
  Draw(c);
}

void SetTime(int32_t step) { formulaVariables.t = FromLongDouble(fpu::Fild32(step)); }

// The compiler workspace: Operator, Conversion and Break buffers carved from
// one block in this order.
CompilerBlock CarveWorkspace(const Block& block, const BufferSizes& sizes) {
  uint8_t* base = BlockData<uint8_t>(block);
  return {base, sizes.operatorSize, base + sizes.operatorSize, sizes.conversionSize,
          base + sizes.operatorSize + sizes.conversionSize, sizes.breakSize};
}

// The rebuild up to the compiled program: defaults, t = 0, settings to
// variables, buffers, compile, release of the workspace. The workspace is
// allocated before anything changes, so that a failure leaves the chart
// exactly as it was.
RebuildResult CompileStage(ChartState* c, const std::string& text, std::vector<SlotName>* names,
                           uint32_t* codeCells) {
  BufferSizes sizes{};
  for (auto field : {&BufferSizes::operatorSize, &BufferSizes::conversionSize,
                     &BufferSizes::breakSize, &BufferSizes::executableSize,
                     &BufferSizes::dataSize, &BufferSizes::stackSize})
    sizes.*field = ClampBufferSize(bufferSizes.*field);
  if (text.size() >= UINT32_MAX) return {kNotEnoughMemory, 0};
  Block workspace;
  if (!ResizeBlock(&workspace, size_t{sizes.operatorSize} + sizes.conversionSize + sizes.breakSize))
    return {kNotEnoughMemory, 0};

  LoadDefaultSettings();
  SetTime(0);
  SettingsToVariables();
  // Carving the run block replaces the previous program.
  c->ready = false;
  c->evaluator = nullptr;
  AllocateRunBlock(sizes.executableSize, sizes.dataSize, sizes.stackSize, &c->run);
  // c_str() supplies the terminating zero the compiler expects.
  CompileResult r = CompileProgram(reinterpret_cast<const uint8_t*>(text.c_str()),
                                   static_cast<uint32_t>(text.size() + 1),
                                   CarveWorkspace(workspace, sizes), c->run, &c->executor, names);
  FreeBlock(&workspace);
  if (codeCells) *codeCells = r.codeCells;
  return {r.error, r.errorPos};
}

// A failed evaluation of the rebuild. Errors of the run itself say where it
// stopped: in the setup part, or at the vertex the walk left in p and q.
RebuildResult EvaluationFailure(const ChartState& c, int status) {
  RebuildResult r{status, 0};
  if (status >= kFirstExecutionError && status < kEvaluationCancelled) {
    const FormulaVariables& v = formulaVariables;
    r.stop = {true, c.setupFailed, v.p, v.q, v.t};
  }
  return r;
}

}  // namespace

RebuildResult RebuildChart(const std::string& crlfText) {
  RebuildResult r = CompileStage(&chart, crlfText, nullptr, nullptr);
  if (r.error != kOk) return r;
  VariablesToSettings();
  if (!SizeVertexBuffers(&chart.buffers)) return {kNotEnoughMemory, 0};
  chart.evaluator = EvaluateCompiledChart;
  if (int status = RunEvaluator(&chart); status != kOk) return EvaluationFailure(chart, status);
  FitAndDraw(&chart);
  chart.ready = true;
  return {kOk, 0};
}

void ShowSampleSurface(Sample sample) {
  static constexpr SampleSurfaceFn kSamples[] = {SampleBridge, SampleSine3D, SampleArcusTangent};
  LoadDefaultSettings();
  if (!SizeVertexBuffers(&chart.buffers)) {
    chart.ready = false;
    return;
  }
  SetTime(0);
  chart.sampleSurface = kSamples[static_cast<int>(sample)];
  chart.evaluator = EvaluateSampleChart;
  RunEvaluator(&chart);
  FitAndDraw(&chart);
  chart.ready = true;
}

int EvaluateTimeStep(int32_t step) {
  if (!chart.ready) return kOk;
  SetTime(step);
  return workingSettings.tmax != 0 ? RunEvaluator(&chart) : kOk;
}

int SetTimeStepCore(int32_t step) {
  if (!chart.ready) return kOk;
  int status = EvaluateTimeStep(step);
  Draw(&chart);
  return status;
}

ChartScene CurrentChartScene() {
  bool whole = chart.ready && GridCount(workingSettings) <= chart.buffers.capacity;
  return {whole ? VertexData(chart.buffers) : nullptr,
          nullptr,
          workingSettings.pgran,
          workingSettings.qgran,
          workingSettings.scale,
          viewAngles.alpha,
          viewAngles.beta,
          DrawWireNet};
}

int ReevaluateChart() {
  if (!chart.ready) return kOk;
  int status = RunEvaluator(&chart);
  Draw(&chart);
  return status;
}

void RedrawChart() {
  if (chart.ready) Draw(&chart);
}

bool ChartReady() { return chart.ready; }

void ResizeChartFrame(int width, int height) {
  if (!ResizeFrame(&chart.frame, width, height)) return;
  chart.clientWidth = width;
  // a 32-bit frame in use follows; one not in use is given up
  if (chart.view.style.style == ViewStyle::kWireNet || !ResizeFrame32(&chart.frame32, width, height))
    FreeFrame32(&chart.frame32);
}

const ChartViewOptions& CurrentChartView() { return chart.view; }

void SetChartView(const ChartViewOptions& view) { chart.view = view; }

PixelRect ChartPictureArea(int32_t* margin) {
  const StyleOptions& s = chart.view.style;
  int32_t w = chart.clientWidth, h = chart.frame.height;
  if (s.style == ViewStyle::kShaded && s.colourBar) w -= ColourBarReserve(s.pixelRatio);
  // room for the axis values outside the grid
  *margin = static_cast<int32_t>(std::min(w, h) * 0.04 + 14 * s.pixelRatio);
  return {0, 0, std::max(w, 1), std::max(h, 1)};
}

void FitChart() {
  if (chart.ready) Fit(&chart);
}

const Frame32& ChartFrame32() { return chart.frame32; }

HeightRange ChartHeightRange() {
  if (!chart.ready || GridCount(workingSettings) > chart.buffers.capacity) return {0, 0};
  return SurfaceHeightRange(VertexData(chart.buffers), GridCount(workingSettings));
}

const FrameBuffer& ChartFrame() { return chart.frame; }

int32_t ChartClientWidth() { return chart.clientWidth; }

uint32_t ChartVertexCount() { return GridCount(workingSettings); }

uint64_t ChartAllocatedBytes() {
  const RunBlock& r = chart.run;
  return uint64_t{chart.buffers.vertices.size} + chart.buffers.projected.size +
         chart.frame.pixelBlock.size + chart.frame32.pixelBlock.size +
         chart.frame32.depthBlock.size + chart.frame32.vertexDepthBlock.size +
         chart.frame32.wireFrame.pixelBlock.size + r.executableSize + r.dataSize + r.stackSize;
}

const Vertex* ChartVertices() { return VertexData(chart.buffers); }

ChartDecorations MakeChartDecorations(bool axisValues) {
  if (!chart.ready || !chart.frame.pixels || GridCount(workingSettings) > chart.buffers.capacity)
    return {};
  return PictureDecorations(Scene(chart),
                            MakeViewport(chart.view.zoom, chart.frame.width, chart.frame.height),
                            chart.view.style, axisValues, AxisUnitsOf(workingSettings),
                            chart.clientWidth, chart.frame.height);
}

RebuildResult CompileChartListing(const std::string& crlfText, std::string* listing) {
  std::vector<SlotName> names;
  uint32_t cells = 0;
  RebuildResult r = CompileStage(&chart, crlfText, &names, &cells);
  if (r.error == kOk) *listing = Disassemble(chart.run.executable, cells, names);
  return r;
}

void ReleaseChart() {
  FreeVertexBuffers(&chart.buffers);
  FreeFrame(&chart.frame);
  FreeFrame32(&chart.frame32);
  chart.evaluator = nullptr;
  chart.ready = false;
}

}  // namespace qurve
