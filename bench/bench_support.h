// Shared pieces of the benchmark program: the formula set, compiling a
// formula outside the chart pipeline, and registration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/scene.h"
#include "runtime/executor.h"
#include "runtime/run_block.h"

namespace qurve::bench {

constexpr int32_t kGrid = 200;

// The grid every evaluation walks, as the working settings give it after
// compilation.
struct GridSpec {
  long double pmin, pmax, qmin, qmax;
  int32_t pgran, qgran;
  long double xmid, ymid, zmid;
};

// One formula three ways: our language, the same arithmetic in native x87
// code, and a muParser expression in double precision.
struct Formula {
  const char* name;
  const char* program;  // our formula language
  // Fills `out` with pgran x qgran vertices exactly as EvaluateCompiled
  // would, in the evaluation's rounding mode.
  void (*native)(const GridSpec& grid, Vertex* out);
  std::string muparser;  // comma-separated; the last value is z, or the last three x, y, z
  int muOutputs;         // 1 (z) or 3 (x, y, z)
};

const std::vector<Formula>& Formulas();

// The name ending of an evaluation on `threads` threads: "/allcores" for all
// the processors, "/threads:N" for fewer.
std::string ThreadsSuffix(int threads);

// A compiled program in an arena of its own, with working settings for a
// kGrid x kGrid grid.
struct CompiledFormula {
  int error;
  std::unique_ptr<SlotArena> arena;
  RunBlock run;
  Executor executor;
  GridSpec grid;
};
CompiledFormula CompileFormula(const std::string& text, uint32_t bufferSize = 1024);

uint32_t LargeFormulaBytes();
std::string LargeFormula();

void RegisterEvaluation();
void RegisterDrawing();
void RegisterPipeline();
void RegisterExport();
void RegisterStyles();
void RegisterModels();
inline void RegisterAll() {
  RegisterEvaluation();
  RegisterDrawing();
  RegisterPipeline();
  RegisterExport();
  RegisterStyles();
  RegisterModels();
}

}  // namespace qurve::bench
