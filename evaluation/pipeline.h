// The chart pipeline without the GUI: rebuild from formula text, sample
// surfaces, time steps and redraws over the one process-wide chart.
#pragma once

#include <cstdint>
#include <string>

#include "render/chart_layout.h"
#include "render/frame.h"
#include "render/scene.h"
#include "render/styled.h"
#include "runtime/real80.h"

namespace qurve {

// Where an execution error stopped the run of a rebuild.
struct RunStop {
  bool known = false;    // an error of the run itself (not a cancel, not a buffer)
  bool inSetup = false;  // in the setup part, before any vertex
  Real80 p{}, q{}, t{};  // otherwise the vertex: p and q as the walk left them, and t
};

struct RebuildResult {
  int error;          // kOk, a compilation error 0..23 or an execution error 24..
  uint32_t errorPos;  // compilation errors: byte offset into the CR LF text handed in
  RunStop stop{};     // execution errors
};

// The whole rebuild without the GUI: defaults -> t = 0 -> settings to
// variables -> buffers -> CompileProgram -> release workspace -> variables to
// settings -> size vertex buffers -> EvaluateCompiled -> DrawChart. crlfText
// is the editor text as 8-bit bytes with CR LF line ends, without a
// terminating zero (the pipeline adds it).
RebuildResult RebuildChart(const std::string& crlfText);

enum class Sample { kBridge, kSine3D, kArcusTangent };
// Defaults -> size vertex buffers -> t = 0 -> EvaluateSample -> DrawChart.
// Cannot fail.
void ShowSampleSurface(Sample sample);

// A time step: t = step; re-evaluate through the current evaluator when tmax
// is not 0; DrawChart. When no good evaluator is in place (none yet, or the
// last rebuild failed) it evaluates and draws nothing and returns kOk.
// Otherwise returns the evaluation's status.
int SetTimeStepCore(int32_t step);

// The evaluation half of a time step: t = step, re-evaluation when tmax is
// not 0, no drawing (pictures drawn elsewhere, at other sizes). Same guard
// and status as SetTimeStepCore.
int EvaluateTimeStep(int32_t step);

// The scene the chart draws now: vertices, grid, scale, angles and the wire
// net drawer, for drawing it into a frame or a picture of its own. Its
// `projected` is null: every drawing brings its own room. The vertices are
// null while the chart is not ready.
ChartScene CurrentChartScene();

// Re-evaluate at the current t and draw (accepted properties); same guard as
// above.
int ReevaluateChart();

// DrawChart on the vertices as they are (mouse drags, resize); does nothing
// without a good evaluator or without a frame.
void RedrawChart();

// True after a successful rebuild or a sample command, false before any and
// after a failed rebuild.
bool ChartReady();

// The chart frame: ResizeFrame (zero width or height ignored) and read access
// for painting.
void ResizeChartFrame(int width, int height);
const FrameBuffer& ChartFrame();
// The frame's width before rounding: the part that is shown.
int32_t ChartClientWidth();

// How the chart is shown: the style (the wire net into the 8-bit frame, the
// others into the 32-bit frame), the zoom and shift of the picture, and
// whether a rebuild or sample fits the picture to the chart first. These
// belong to the view, never to the formula's settings.
struct ChartViewOptions {
  StyleOptions style;
  ViewZoom zoom;
  bool fitAfterRebuild = false;
  bool axisValues = false;  // tick values along the axes, painted over the frame
};
const ChartViewOptions& CurrentChartView();
// Takes effect at the next drawing (RedrawChart draws at once).
void SetChartView(const ChartViewOptions& view);
// The part of the frame a fitted picture fills (the frame less the colour
// bar's room when the bar is shown) and its margin.
PixelRect ChartPictureArea(int32_t* margin);
// Fits the picture of the current vertices at the current angles to the
// chart (FitView over ChartPictureArea); does nothing when the chart is not
// ready or there is no frame. Does not draw.
void FitChart();
// The 32-bit frame the hidden-lines and shaded styles draw into; empty
// until one of them has drawn.
const Frame32& ChartFrame32();
// The height range of the current vertices (vertex units).
HeightRange ChartHeightRange();
// The axis values (when asked) and, in the shaded style with its bar, the
// colour bar's values, for the picture as last drawn; empty when the chart
// is not ready.
ChartDecorations MakeChartDecorations(bool axisValues);

// Number of vertices (pgran x qgran of the working settings) and the bytes
// held by the vertex buffer, projected points, frame and run block.
uint32_t ChartVertexCount();
uint64_t ChartAllocatedBytes();

// The vertex buffer as the last evaluation left it (ChartVertexCount records
// once ChartReady); null before the first sizing.
const Vertex* ChartVertices();

// The rebuild's steps up to compilation only, then the compiled program as
// the disassembler lists it. Nothing is evaluated; the previous program is
// replaced, so the chart is not ready afterwards.
RebuildResult CompileChartListing(const std::string& crlfText, std::string* listing);

// Frees every block the chart holds (the frame too); the chart is not ready
// until the next rebuild or sample command.
void ReleaseChart();

}  // namespace qurve
