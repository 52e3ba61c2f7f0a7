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
bool MayRunLong(const std::string& text) {
  using namespace qurve;
  const BufferSizes& b = bufferSizes;
  static std::vector<uint8_t> workspace;
  workspace.resize(size_t{b.operatorSize} + b.conversionSize + b.breakSize);
  CompilerBlock w{workspace.data(), b.operatorSize, workspace.data() + b.operatorSize,
                  b.conversionSize, workspace.data() + b.operatorSize + b.conversionSize,
                  b.breakSize};
  RunBlock run;
  if (!AllocateRunBlock(b.executableSize, b.dataSize, b.stackSize, &run)) return true;
  LoadDefaultSettings();
  SettingsToVariables();
  Executor ex{};
  CompileResult r = CompileProgram(reinterpret_cast<const uint8_t*>(text.c_str()),
                                   static_cast<uint32_t>(text.size() + 1), w, run, &ex);
  if (r.error != kOk) return false;  // the rebuild stops at the same error
  VariablesToSettings();
  return HasBackwardJump(ex.code, r.codeCells) ||
         int64_t{workingSettings.pgran} * workingSettings.qgran > kMaxVertices;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qurve;
  constexpr size_t kHeader = 13;
  if (size < kHeader) return 0;
  static const bool framed = (ResizeChartFrame(64, 48), true);
  (void)framed;
  ResetAllSettings();
  uint32_t* sizes = &bufferSizes.operatorSize;
  for (int i = 0; i < 6; ++i) sizes[i] = BufferSize(data + 2 * i);
  configBlock.flags[0] = data[12] & 1;
  defaultSettings.pgran = 2 + (data[12] >> 1) % 8;
  defaultSettings.qgran = 2 + (data[12] >> 4) % 8;

  std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  cancelEvaluation = MayRunLong(text);
  RebuildResult r = RebuildChart(text);
  if (r.error == kOk) {
    SetTimeStepCore(1);
    RedrawChart();
  }
  cancelEvaluation = false;
  return 0;
}
