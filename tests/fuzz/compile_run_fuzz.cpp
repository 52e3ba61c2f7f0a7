// Any formula text, compiled and run through the whole chart pipeline: the
// six buffer sizes (1024..65536, not only multiples of 4) and Friendly
// syntax come from the first bytes, the text from the rest. AddressSanitizer
// sees the compiler's buffers (heap) and the fenced run buffers.
//
// Every run ends, and ends the same way every time, without a clock: a
// program with a loop (a backward jump) or with more than kMaxVertices
// vertices is evaluated with a cancellation request already set, so it stops
// at its first backward jump or before its first vertex. Loops themselves are
// run, under a budget, by the native_diff target.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "evaluation/settings_bridge.h"
#include "runtime/code.h"
#include "runtime/executor.h"
#include "runtime/run_block.h"
#include "runtime/status.h"

namespace {

constexpr int32_t kMaxVertices = 100;

uint32_t BufferSize(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return 1024 + v % (65536 - 1024 + 1);
}

bool HasBackwardJump(const qurve::Cell* code, uint32_t cells) {
  using namespace qurve;
  for (uint32_t i = 0; i < cells; ++i) {
    if (code[i] == kEndCell || OperandCells(code[i]) == 0) continue;
    if (kPrimitiveInfo[code[i]].kind == kTargetOperand && i + 1 < cells && code[i + 1] <= i)
      return true;
    ++i;
  }
  return false;
}

// Whether the program may run long: it loops or its grid is large. Found by
// compiling it as the rebuild will, with the same buffers and settings.
bool MayRunLong(qurve::Chart* chart, const std::string& text) {
  using namespace qurve;
  const BufferSizes& b = chart->bufferSizes;
  static std::vector<uint8_t> workspace;
  workspace.resize(size_t{b.operatorSize} + b.conversionSize + b.breakSize);
  CompilerBlock w{workspace.data(), b.operatorSize, workspace.data() + b.operatorSize,
                  b.conversionSize, workspace.data() + b.operatorSize + b.conversionSize,
                  b.breakSize};
  RunBlock run;
  if (!AllocateRunBlock(&chart->arena, b.executableSize, b.dataSize, b.stackSize, &run))
    return true;
  CopySettings(chart->defaults, &chart->working());
  SettingsToVariables(&chart->arena);
  Executor ex{};
  CompileResult r = CompileProgram(reinterpret_cast<const uint8_t*>(text.c_str()),
                                   static_cast<uint32_t>(text.size() + 1), w, run, &ex);
  if (r.error != kOk) return false;  // the rebuild stops at the same error
  VariablesToSettings(&chart->arena);
  return HasBackwardJump(ex.code, r.codeCells) ||
         int64_t{chart->working().pgran} * chart->working().qgran > kMaxVertices;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qurve;
  constexpr size_t kHeader = 13;
  if (size < kHeader) return 0;
  // One chart for every input (its arena is large); everything an input
  // chooses is set anew.
  static Chart* const chart = [] {
    auto* c = new Chart;
    ResizeChartFrame(c, 64, 48);
    return c;
  }();
  uint32_t* sizes = &chart->bufferSizes.operatorSize;
  for (int i = 0; i < 6; ++i) sizes[i] = BufferSize(data + 2 * i);
  chart->friendly = data[12] & 1;
  chart->defaults = DefaultSettingsBlock();
  chart->defaults.pgran = 2 + (data[12] >> 1) % 8;
  chart->defaults.qgran = 2 + (data[12] >> 4) % 8;

  std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  chart->cancel = MayRunLong(chart, text);
  RebuildResult r = RebuildChart(chart, text);
  if (r.error == kOk) {
    SetTimeStepCore(chart, 1);
    RedrawChart(chart);
  }
  chart->cancel = false;
  return 0;
}
