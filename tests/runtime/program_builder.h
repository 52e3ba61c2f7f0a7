// A small assembler for hand-laid threaded code in the run arena, so that
// runtime tests can run programs without the compiler.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/executor.h"
#include "runtime/operators.h"
#include "runtime/run_block.h"
#include "runtime/slots.h"

namespace qurve::testing {

class ProgramBuilder {
 public:
  explicit ProgramBuilder(uint32_t stackSize = 1024) {
    AllocateRunBlock(4096, 4096, stackSize, &run_);
    executor_.code = run_.executable;
    executor_.mainLabel = kNoMainLabel;
    SetValueStack(&executor_, run_.stack, stackSize);
  }

  // A fresh Data slot holding v.
  SlotRef Slot(long double v) {
    Real80 r = FromLongDouble(v);
    return SlotOf(r);
  }
  SlotRef SlotOf(const Real80& r) {
    std::memcpy(run_.data + dataPos_, r.bytes, 10);
    SlotRef ref = RefOfSlot(run_.data + dataPos_);
    dataPos_ += 10;
    return ref;
  }
  long double Value(SlotRef ref) const { return ToLongDouble(*SlotAt(ref)); }

  ProgramBuilder& Op(PrimitiveId p) { return Emit(p); }
  ProgramBuilder& Load(SlotRef s) { return Emit(kPrimLoad).Emit(static_cast<Cell>(s)); }
  ProgramBuilder& Store(SlotRef s) { return Emit(kPrimStore).Emit(static_cast<Cell>(s)); }
  ProgramBuilder& Jump(PrimitiveId p, Cell target) { return Emit(p).Emit(target); }
  ProgramBuilder& End() { return Emit(kEndCell); }
  ProgramBuilder& Main() {
    End();
    executor_.mainLabel = static_cast<int32_t>(cells_);
    return *this;
  }
  ProgramBuilder& Emit(Cell c) {
    run_.executable[cells_++] = c;
    return *this;
  }
  Cell Here() const { return cells_; }
  void Patch(Cell at, Cell value) { run_.executable[at] = value; }

  int Run(bool setupPart) { return Execute(&executor_, setupPart); }
  // Runs in the evaluation's numeric mode, as an evaluation does.
  int RunEvaluating(bool setupPart) {
    SetEvaluationMode();
    int status = Execute(&executor_, setupPart);
    ResetNumericMode();
    return status;
  }
  Executor& executor() { return executor_; }
  const Cell* code() const { return run_.executable; }
  size_t depth() const { return (executor_.stackTop - executor_.stackBase) / 10; }

 private:
  RunBlock run_{};
  Executor executor_{};
  uint32_t cells_ = 0;
  uint32_t dataPos_ = 0;
};

}  // namespace qurve::testing
