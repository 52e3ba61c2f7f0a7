// The executor: runs threaded code over the value stack.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/code.h"
#include "runtime/slots.h"

namespace qurve {

constexpr int32_t kNoMainLabel = -1;

// The state of a compiled program's runs. code, mainLabel, the arena and the
// stack's base and limit are set when the program is compiled; stackTop
// moves. friendly and cancel are set by whoever runs the program.
//
// cancel, when set, is a request that may be made from any thread to stop the
// evaluation in progress: a run checks it at every backward jump (so no loop
// runs on after it), the grid walk at every vertex, and the run ends with
// kEvaluationCancelled. A request stays until whoever starts evaluations
// clears it, before starting the next one, so one made while the formula is
// still being compiled is not lost. Null: no request can be made.
struct Executor {
  const Cell* code;     // first cell of the Executable buffer
  int32_t mainLabel;    // cell index of the per-vertex part, or kNoMainLabel
  uint8_t* stackBase;   // first byte of the Stack buffer
  uint8_t* stackLimit;  // stackBase + stack size - kLimitMargin: a load needs stackTop below it
  uint8_t* stackTop;    // just past the topmost ten-byte value
  SlotArena* arena;     // the anchor of every slot operand
  bool friendly;        // the Friendly syntax option: the relaxed run-time checks
  const std::atomic<bool>* cancel;
  // The cell index of the primitive at which Execute last stopped with an
  // error (the jump, for a cancellation). Only Execute writes it; the
  // native code does not.
  uint32_t stopCell = 0;
};

// Sets the value stack over a Stack buffer of the given size (the limit rule:
// start + size - kLimitMargin).
void SetValueStack(Executor* executor, uint8_t* stack, uint32_t stackSize);

// Runs the setup part (setupPart true; nothing when there is no main label)
// or the per-vertex part. Returns kOk or a run error (IsRunError: kNegativeValue
// through kEvaluationCancelled).
// The value stack starts empty at every run.
int Execute(Executor* executor, bool setupPart);

}  // namespace qurve
