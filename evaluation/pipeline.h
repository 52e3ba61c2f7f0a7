// The chart pipeline without the GUI: rebuild from formula text, sample
// surfaces, time steps and redraws, each over a Chart passed in.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/workspace.h"
#include "config/settings.h"
#include "evaluation/grid.h"
#include "evaluation/worker_pool.h"
#include "render/box_view.h"
#include "render/chart_layout.h"
#include "render/frame.h"
#include "render/scene.h"
#include "render/styled.h"
#include "runtime/executor.h"
#include "runtime/real80.h"
#include "runtime/run_block.h"
#include "runtime/slots.h"

namespace qurve {

// How the chart is shown: the style (the wire net into the 8-bit frame, the
// others into the 32-bit frame), the zoom and shift of the picture, and
// whether a rebuild or sample fits the picture to the chart first. These
// belong to the view, never to the formula's settings.
struct ChartViewOptions {
  StyleOptions style;
  ViewProportions proportions;  // True (the formula's one scale) or the box
  ViewZoom zoom;
  bool fitAfterRebuild = false;
  bool axisValues = false;  // tick values along the axes, painted over the frame
  // False for a caller that draws its pictures elsewhere, at sizes of its
  // own (qurve-render): evaluations leave the frames alone, whose size still
  // places a fit.
  bool drawFrame = true;
};

// The three colours of a configuration's palette, as the drawers take them.
inline ChartColours ChartColoursOf(const ConfigBlock& config) {
  return {FrameColour(config, kBackground), FrameColour(config, kGrid), FrameColour(config, kWire)};
}

struct Chart;
using ChartEvaluator = int (*)(Chart* chart);

// Everything one chart's evaluations and drawing need, owned in one object:
// nothing of it is shared with another chart, so charts are independent
// (tests build their own; several may be evaluated at once on different
// threads). The functions below take it explicitly. Large (the slot arena
// holds the run buffers): keep it on the heap or in a long-lived object.
//
// The fields a caller sets or reads directly: `defaults` (loaded into the
// working settings at every rebuild and sample), `bufferSizes` (used at the
// next rebuild), `view`, `pool`, `friendly` (the Friendly syntax option of every
// evaluation), `colours` (of every drawing) and `cancel` (a request to stop the evaluation in
// progress, from any thread; whoever starts evaluations clears it first). The working settings,
// slots and run buffers are `arena`; the view options go through SetChartView; the rest is the
// pipeline's.
struct Chart {
  Chart();
  ~Chart();
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  SettingsBlock& working() { return arena.settings; }
  const SettingsBlock& working() const { return arena.settings; }

  SlotArena arena{DefaultSettingsBlock()};  // working settings, formula variables, run buffers
  SettingsBlock defaults = DefaultSettingsBlock();
  BufferSizes bufferSizes = kDefaultBufferSizes;
  ViewAngles view = kDefaultView;
  bool friendly = false;
  // A vertex whose run fails with Negative value, Division by zero or
  // Non-integer value is left out of the surface instead of stopping the
  // evaluation (VertexSink::leaveOutUndefined).
  bool leaveOutUndefined = false;
  ChartColours colours = ChartColoursOf(DefaultConfigBlock());
  std::atomic<bool> cancel{false};
  // Threads the evaluations may split their walk among (not owned; null: one
  // thread). The program makes one pool that outlives its charts.
  WorkerPool* pool = nullptr;

  VertexBuffers buffers{};
  FrameBuffer frame{};
  FrameBuffer columns{};  // the wire net's columns, drawn on a second thread (DrawOnPool)
  Frame32 frame32{};
  int32_t clientWidth = 0;  // the frame's width before rounding
  ChartViewOptions viewOptions{};
  RunBlock run{};
  Executor executor{};
  // The text of every cell of the program the last rebuild compiled
  // (CompileNotes::cellSpans), where its run errors are placed.
  std::vector<TextSpan> cellSpans;
  uint32_t stoppedAt = 0;  // the record the last failed walk stopped at
  WalkCache walkCache;     // what one evaluation of the program leaves for the next
  ChartEvaluator evaluator = nullptr;
  SampleSurfaceFn sampleSurface = nullptr;
  // A good evaluator is in place: the last rebuild succeeded or a sample was
  // shown since. A failed rebuild may leave a half-compiled program and
  // settings that do not match the buffers, so nothing re-evaluates then.
  bool ready = false;
  bool setupFailed = false;  // the last compiled evaluation stopped in its setup part
  // The box proportions' scene as the last drawing or fit made it from the
  // vertices.
  BoxScene box;
  bool drawFailed = false;  // the last drawing had no memory for its style (ChartDrawFailed)
};

// Where an execution error stopped the run of a rebuild.
struct RunStop {
  bool known = false;    // an error of the run itself (not a cancel, not a buffer)
  bool inSetup = false;  // in the setup part, before any vertex
  Real80 p{}, q{}, t{};  // otherwise the vertex: p and q as the walk left them, and t
  // The operation that failed, when known: its text in the CR LF text of
  // the rebuild ("sqrt", "/", the variable of a load that overflowed the
  // stack), where that starts (line and column from 1) and the cell.
  bool placed = false;
  TextSpan operation{};
  uint32_t line = 0, column = 0;
  uint32_t cell = 0;
  std::string name;
};

// "in line 3, column 9 (sqrt)" for a placed stop, else "".
std::string RunStopPlaceText(const RunStop& stop);

struct RebuildResult {
  int error;          // kOk, a compilation error or a later one (status.h)
  uint32_t errorPos;  // compilation errors: byte offset into the CR LF text handed in
  RunStop stop{};     // execution errors
};

// The whole rebuild without the GUI: defaults -> t = 0 -> settings to
// variables -> buffers -> CompileProgram -> release workspace -> variables to
// settings -> size vertex buffers -> EvaluateCompiled -> DrawChart. crlfText
// is the editor text as 8-bit bytes with CR LF line ends, without a
// terminating zero (the pipeline adds it).
RebuildResult RebuildChart(Chart* chart, const std::string& crlfText);

enum class Sample { kBridge, kSine3D, kArcusTangent };
// Defaults -> size vertex buffers -> t = 0 -> EvaluateSample -> DrawChart.
// Cannot fail.
void ShowSampleSurface(Chart* chart, Sample sample);

// A time step: t = step; re-evaluate through the current evaluator when tmax
// is not 0; DrawChart. When no good evaluator is in place (none yet, or the
// last rebuild failed) it evaluates and draws nothing and returns kOk.
// Otherwise returns the evaluation's status.
int SetTimeStepCore(Chart* chart, int32_t step);

// The evaluation half of a time step: t = step, re-evaluation when tmax is
// not 0, no drawing (pictures drawn elsewhere, at other sizes). Same guard
// and status as SetTimeStepCore.
int EvaluateTimeStep(Chart* chart, int32_t step);

// The scene the chart draws now: vertices, grid, scale, angles and the wire
// net drawer, for drawing it into a frame or a picture of its own. Its
// `projected` is null: every drawing brings its own room. The vertices are
// null while the chart is not ready.
ChartScene CurrentChartScene(const Chart& chart);

// Re-evaluate at the current t and draw (accepted properties); same guard as
// above.
int ReevaluateChart(Chart* chart);

// DrawChart on the vertices as they are (mouse drags, resize); does nothing
// without a good evaluator or without a frame.
void RedrawChart(Chart* chart);

// True after a successful rebuild or a sample command, false before any and
// after a failed rebuild.
bool ChartReady(const Chart& chart);

// The chart shows a sample surface (evaluated in round to nearest), not a
// formula's.
bool ChartShowsSample(const Chart& chart);

// The last drawing could not have the memory its style needs. No other
// style is drawn in its place (that would be a wrong picture): the frame
// shows the background only, and the caller says why (kNotEnoughMemory).
bool ChartDrawFailed(const Chart& chart);

// The chart frame: ResizeFrame (zero width or height ignored) and read access
// for painting.
void ResizeChartFrame(Chart* chart, int width, int height);
const FrameBuffer& ChartFrame(const Chart& chart);
// The frame's width before rounding: the part that is shown.
int32_t ChartClientWidth(const Chart& chart);

const ChartViewOptions& CurrentChartView(const Chart& chart);
// Takes effect at the next drawing (RedrawChart draws at once).
void SetChartView(Chart* chart, const ChartViewOptions& view);
// The part of the frame a fitted picture fills (the frame less the colour
// bar's room when the bar is shown) and its margin.
PixelRect ChartPictureArea(const Chart& chart, int32_t* margin);
// Fits the picture of the current vertices at the current angles to the
// chart (FitView over ChartPictureArea); does nothing when the chart is not
// ready or there is no frame. Does not draw.
void FitChart(Chart* chart);
// How much of the surface of the current vertices the chart's picture
// area holds at the current angles and zoom (MeasureCoverage); nothing
// counted when the chart is not ready or there is no frame.
SurfaceCoverage ChartCoverage(const Chart& chart);
// The 32-bit frame the hidden-lines and shaded styles draw into; empty
// until one of them has drawn.
const Frame32& ChartFrame32(const Chart& chart);
// The height range of the current vertices (vertex units).
HeightRange ChartHeightRange(const Chart& chart);
// The axis values (when asked) and, in the shaded style with its bar, the
// colour bar's values, for the picture as last drawn; empty when the chart
// is not ready.
ChartDecorations MakeChartDecorations(const Chart& chart, bool axisValues);

// Number of vertices (pgran x qgran of the working settings) and the bytes
// held by the vertex buffer, projected points, frame and run block.
uint32_t ChartVertexCount(const Chart& chart);
uint64_t ChartAllocatedBytes(const Chart& chart);

// The vertex buffer as the last evaluation left it (ChartVertexCount records
// once ChartReady); null before the first sizing.
const Vertex* ChartVertices(const Chart& chart);
// The full-precision surface beside it, in the same order; null likewise.
const SurfacePoint* ChartSurface(const Chart& chart);
// The ranges of x, y and z over the chart's defined points (none while the
// chart is not ready).
SurfaceRanges ChartSurfaceRanges(const Chart& chart);
// The vertices of the chart's surface that are not defined (left out, or
// not finite); 0 while the chart is not ready.
uint32_t ChartUndefinedCount(const Chart& chart);

// The rebuild's steps up to compilation only, then the compiled program as
// the disassembler lists it. Nothing is evaluated; the previous program is
// replaced, so the chart is not ready afterwards.
RebuildResult CompileChartListing(Chart* chart, const std::string& crlfText, std::string* listing);

// Frees every block the chart holds (the frame too); the chart is not ready
// until the next rebuild or sample command.
void ReleaseChart(Chart* chart);

}  // namespace qurve
