// Temporary bodies; replaced by the real pipeline.
#include "evaluation/pipeline.h"

#include "compiler/errors.h"

namespace qurve {
namespace {
// Lives in the file so ChartFrame can return a reference that outlives the call; nothing resizes
// it.
FrameBuffer stubFrame{};
}
RebuildResult RebuildChart(const std::string&) { return {kOk, 0}; }
void ShowSampleSurface(Sample) {}
int SetTimeStepCore(int32_t) { return kOk; }
int ReevaluateChart() { return kOk; }
void RedrawChart() {}
// Always false, so a caller of this body never treats a chart as ready.
bool ChartReady() { return false; }
void ResizeChartFrame(int, int) {}
const FrameBuffer& ChartFrame() { return stubFrame; }
uint32_t ChartVertexCount() { return 0; }
uint64_t ChartAllocatedBytes() { return 0; }
}  // namespace qurve
