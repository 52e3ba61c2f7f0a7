#include "compiler/compiler.h"
#include "compiler/errors.h"

namespace qurve {

// Placeholder until the compiler lands: compiles nothing.
CompileResult CompileProgram(const uint8_t*, uint32_t, const CompilerBlock&, const RunBlock& run,
                             Executor* executor, std::vector<SlotName>*) {
  run.executable[0] = kEndCell;
  executor->code = run.executable;
  executor->mainLabel = kNoMainLabel;
  SetValueStack(executor, run.stack, run.stackSize);
  return {kOk, 0, 1, 0};
}

}  // namespace qurve
