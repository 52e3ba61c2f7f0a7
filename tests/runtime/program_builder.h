// A small assembler for hand-laid threaded code in a slot arena of its own,
// so that runtime tests can run programs without the compiler.
#pragma once

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "config/settings.h"
#include "runtime/executor.h"
#include "runtime/operators.h"
#include "runtime/run_block.h"
#include "runtime/slots.h"

namespace qurve::testing {

class ProgramBuilder {
 public:
  // The arena is declared before the other members and initialized in its declaration, so it
  // already exists when this body hands it to AllocateRunBlock. The executor then points at this
  // object's own code cells, arena, cancel flag and stack, and the atomic member keeps the builder
  // from being copied or moved.
  explicit ProgramBuilder(uint32_t stackSize = 1024, bool friendly = false) {
    AllocateRunBlock(arena_.get(), 4096, 4096, stackSize, &run_);
    executor_.code = run_.executable;
    executor_.mainLabel = kNoMainLabel;
    executor_.arena = arena_.get();
    executor_.friendly = friendly;
    executor_.cancel = &cancel_;
    SetValueStack(&executor_, run_.stack, stackSize);
  }

  // A fresh Data slot holding v.
  SlotRef Slot(long double v) {
    Real80 r = FromLongDouble(v);
    return SlotOf(r);
  }
  // Each slot takes the next 10 bytes of the data area and is never reused, so the third slot made
  // starts at offset 20.
  SlotRef SlotOf(const Real80& r) {
    std::memcpy(run_.data + dataPos_, r.bytes, 10);
    SlotRef ref = RefOfSlot(arena_.get(), run_.data + dataPos_);
    dataPos_ += 10;
    return ref;
  }
  long double Value(SlotRef ref) const { return ToLongDouble(*SlotAt(arena_.get(), ref)); }
  Real80* At(SlotRef ref) { return SlotAt(arena_.get(), ref); }
  SlotArena& arena() { return *arena_; }
  std::atomic<bool>& cancel() { return cancel_; }

  ProgramBuilder& Op(PrimitiveId p) { return Emit(p); }
  ProgramBuilder& Load(SlotRef s) { return Emit(kPrimLoad).Emit(static_cast<Cell>(s)); }
  ProgramBuilder& Store(SlotRef s) { return Emit(kPrimStore).Emit(static_cast<Cell>(s)); }
  ProgramBuilder& Jump(PrimitiveId p, Cell target) { return Emit(p).Emit(target); }
  ProgramBuilder& End() { return Emit(kEndCell); }
  // The end cell closes the cells emitted so far, and the main label becomes the index of the next
  // cell. With 5 cells emitted, End makes 6 and mainLabel becomes 6.
  ProgramBuilder& Main() {
    End();
    executor_.mainLabel = static_cast<int32_t>(cells_);
    return *this;
  }
  // Writes at the next free cell and advances, so each chain of calls lays its cells down in call
  // order.
  ProgramBuilder& Emit(Cell c) {
    run_.executable[cells_++] = c;
    return *this;
  }
  // For a forward jump, take Here() + 1 before Jump(p, 0), then Patch that index once the target's
  // Here() is known.
  Cell Here() const { return cells_; }
  void Patch(Cell at, Cell value) { run_.executable[at] = value; }

  int Run(bool setupPart) { return Execute(&executor_, setupPart); }
  // Runs in the evaluation's numeric mode, as an evaluation does.
  int RunEvaluating(bool setupPart) {
    // The numeric mode is reset only after Execute returns, so the next Run starts in the default
    // mode.
    SetEvaluationMode();
    int status = Execute(&executor_, setupPart);
    ResetNumericMode();
    return status;
  }
  Executor& executor() { return executor_; }
  const Cell* code() const { return run_.executable; }
  // Each stack value takes 10 bytes, as a data slot does, so the byte span divided by 10 is the
  // number of values.
  size_t depth() const { return (executor_.stackTop - executor_.stackBase) / 10; }

 private:
  std::unique_ptr<SlotArena> arena_ = std::make_unique<SlotArena>(DefaultSettingsBlock());
  std::atomic<bool> cancel_{false};
  RunBlock run_{};
  Executor executor_{};
  uint32_t cells_ = 0;
  uint32_t dataPos_ = 0;
};

}  // namespace qurve::testing
