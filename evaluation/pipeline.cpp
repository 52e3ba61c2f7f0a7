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
  RunBlock run{};
  Executor executor{};
  EvaluatorFn evaluator = nullptr;
  SampleSurfaceFn sampleSurface = nullptr;
  // A good evaluator is in place: the last rebuild succeeded or a sample was
  // shown since. A failed rebuild may leave a half-compiled program and
  // settings that do not match the buffers, so nothing re-evaluates then.
  bool ready = false;
};

ChartState chart;

uint32_t ClampBufferSize(uint32_t size) { return std::clamp(size, kMinBufferSize, kMaxBufferSize); }

VertexSink Sink(const ChartState& c) { return {VertexData(c.buffers), c.buffers.capacity}; }

int EvaluateCompiledChart(ChartState* c) { return EvaluateCompiled(&c->executor, Sink(*c)); }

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
void Draw(ChartState* c) {
  if (!c->frame.pixels || GridCount(workingSettings) > c->buffers.capacity) return;
  ChartScene scene{VertexData(c->buffers), ProjectedData(c->buffers), workingSettings.pgran,
                   workingSettings.qgran, workingSettings.scale, viewAngles.alpha, viewAngles.beta,
                   DrawWireNet};
  DrawChart(scene, &c->frame);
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

}  // namespace

RebuildResult RebuildChart(const std::string& crlfText) {
  RebuildResult r = CompileStage(&chart, crlfText, nullptr, nullptr);
  if (r.error != kOk) return r;
  VariablesToSettings();
  if (!SizeVertexBuffers(&chart.buffers)) return {kNotEnoughMemory, 0};
  chart.evaluator = EvaluateCompiledChart;
  if (int status = RunEvaluator(&chart); status != kOk) return {status, 0};
  Draw(&chart);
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
  Draw(&chart);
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

void ResizeChartFrame(int width, int height) { ResizeFrame(&chart.frame, width, height); }

const FrameBuffer& ChartFrame() { return chart.frame; }

uint32_t ChartVertexCount() { return static_cast<uint32_t>(GridCount(workingSettings)); }

uint64_t ChartAllocatedBytes() {
  const RunBlock& r = chart.run;
  return uint64_t{chart.buffers.vertices.size} + chart.buffers.projected.size +
         chart.frame.pixelBlock.size + r.executableSize + r.dataSize + r.stackSize;
}

const Vertex* ChartVertices() { return VertexData(chart.buffers); }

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
  chart.evaluator = nullptr;
  chart.ready = false;
}

}  // namespace qurve
