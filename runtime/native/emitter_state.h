// What the emission of one translation keeps, and the small moves all of
// its parts make.
//
// One call of the machine code runs the per-vertex part for every vertex of
// a row (or part of one): rbx holds the slot anchor (the executor's arena),
// r12 the value stack's base, r13 the record of the vertex, r15 its index in
// the row. q and p stay at the bottom of the x87 register stack for the
// whole call (p advanced in place by the walk's step at each vertex), the
// cached slots above them, the register copies of stored slots above those
// (register_copies.h), the value stack on top; below q, the step and the row
// values that have a register.
//
// When no vertex can see another's slots, the cells are emitted twice: a
// quiet body for every vertex of a row but the last, which writes a slot
// only where something of the same vertex reads it from memory, and the full
// body for the last (plan.h, Plan::quiet).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/native/analysis.h"
#include "runtime/native/encoder.h"
#include "runtime/native/interpreted_row.h"
#include "runtime/native/plan.h"
#include "runtime/native/slot_table.h"

namespace qurve::native {

// Jump targets whose copies a forward jump fixed and that are not emitted
// yet, at most (the nesting of `if`s ahead); beyond, a jump takes none.
constexpr int kMaxArrivals = 32;

// The entry's frame: p at [rsp] and q at [rsp + 16] around routine calls,
// the row's vertex count at [rsp + 12], writeFixed at [rsp + 26],
// whether the row started again (Plan::quiet) at [rsp + 27], the records'
// y and z at [rsp + 28] and [rsp + 32] when they are the same for the whole
// row, p's step at [rsp + 36], the row values from [rsp + 48] on, 16 bytes
// apart, and the row's first p for a restart of the row (Plan::quiet) at
// [rsp + 108]. With the six pushes and the return address, rsp stays
// 16-aligned.
constexpr int32_t kFrameSize = 56 + 16 * kMaxHoisted;
static_assert(kFrameSize < 128, "the frame's size is an 8-bit immediate");
constexpr Mem kFrameP{kRsp, 0};
constexpr Mem kCount{kRsp, 12};
constexpr Mem kFrameQ{kRsp, 16};
constexpr Mem kWriteFixed{kRsp, 26};
constexpr Mem kRestarted{kRsp, 27};
constexpr Mem RowRecord(int axis) { return {kRsp, 24 + 4 * axis}; }
// The row's y as a double for the full-precision surface, when it is the
// same for the whole row (RowRecordAxis): in the eight bytes the entry
// reserves between rbx and the four registers it saves after it.
constexpr Mem kRowY{kRsp, kFrameSize + 32};
constexpr Mem kFrameStep{kRsp, 36};
constexpr Mem RowValue(int h) { return {kRsp, 48 + 16 * h}; }
constexpr Mem kFrameFirstP{kRsp, 108};
static_assert(48 + 16 * (kMaxHoisted - 1) + kEntry <= 108 && 108 + kEntry <= kFrameSize);

// The entry's row (NativeRowStart, in rdi until the prologue is done).
constexpr Mem kArgP{kRdi, offsetof(NativeRowStart, p)};
constexpr Mem kArgStep{kRdi, offsetof(NativeRowStart, pStep)};
constexpr Mem kArgQ{kRdi, offsetof(NativeRowStart, q)};

struct Emitter {
  CodeBuffer code;
  Scratch* s;
  const Cell* cells;
  int64_t room;
  const Plan* plan;
  uint32_t last;                    // the last instruction cell
  const std::atomic<bool>* cancel;  // null: no test at backward jumps
  bool friendly;
  size_t epilogue;
  bool keepSurface = false;  // r14: the vertex's full-precision point
  // A failed routine leaves its vertex out and the row goes on
  // (TranslateRun's leaveOut); the jumps to the code that does it.
  bool leaveOut = false;
  std::vector<size_t> holeJumps{};
  // The jumps of square roots of negative values, left out in registers
  // (the value stack and the copies popped): the vertex's start registers.
  std::vector<size_t> holeEndJumps{};
  uint32_t fixups = 0;
  uint32_t start = 0;      // the first cell of the per-vertex part
  size_t vertexStart = 0;  // where each vertex of the row begins, in this body
  // Register copies of stored slots, between the value stack and the cached
  // slots: copy[0] just below the value stack.
  struct Copy {
    SlotRef slot;
    bool dirty;  // its slot does not hold it yet (quiet body)
  };
  Copy copy[kRegisters] = {};
  int copies = 0;
  // The copies control brings to a jump target that a forward jump fixed
  // (s->arrival), one entry per target not yet emitted; a bit per entry in use.
  struct CopySet {
    int count;
    Copy copy[kRegisters];
  };
  CopySet arrivals[kMaxArrivals] = {};
  uint32_t arrivalsInUse = 0;
  static_assert(kMaxArrivals <= 32, "a bit of arrivalsInUse per entry");
  bool open = true;  // control can go on past the code emitted last
  int copiedStores = 0;
  bool inUpdate = false;  // emitting the e of a compound assignment (EmitUpdate)
  // The quiet body (Plan::quiet): stores only where memory is read again.
  bool quiet = false;
  uint32_t at = 0;       // the instruction being emitted
  size_t bodyEntry = 0;  // where the body's first vertex enters it (p as it is)
  size_t fullEntry = 0;  // the full body's bodyEntry
  size_t fullStart = 0;  // the full body's vertex start
  size_t restart = 0;    // where a failed quiet vertex starts the row again
  uint32_t storesLeftOut = 0;

  // A jump to the machine code of a cell, patched once every cell is placed.
  void ToCell(size_t hole, uint32_t cell) {
    s->fixups[fixups++] = {static_cast<uint32_t>(hole), cell};
  }
};

constexpr Mem SlotMem(SlotRef slot) { return {kRbx, slot}; }
constexpr Mem StackMem(int index) { return {kR12, kEntry * index}; }

// Whether the body emitted must have the slot's value in memory before the
// instruction at pos: the full body always.
bool Wanted(const Emitter& m, uint32_t pos, SlotRef slot);

void JumpToEpilogue(Emitter* m);
// Pops n registers.
void Drop(Emitter* m, int n);
// A slot onto the register stack: fld tbyte, or fld qword from the pool.
void LoadSlot(Emitter* m, SlotRef slot);
void StoreSlot(Emitter* m, SlotRef slot);

// The registers below q: the row values that have one, then the step.
int BelowQ(const Plan& plan);

// The register copy of the slot (0 just below the value stack), or -1.
int CopyIndex(const Emitter& m, Cell slot);
// The registers left for the value stack and temporaries with `copies` copies.
int FreeRegisters(const Emitter& m, int copies);

// The register that holds the slot's value with d values on the value
// stack: p and q, the cached slots, the copies, and an x or y the run never
// stores (still p or q); else -1.
int SlotRegister(const Emitter& m, Cell slot, int d);

// The forms of instruction that take the cells after them along.
// Whether the drop right after the instruction at pos (taking `cells`) is
// emitted with it.
bool DropsAfter(const Emitter& m, uint32_t pos, uint32_t cells);
// A load of a pooled power of two that only a division (no jump target in
// between) consumes, where the load cannot overflow.
bool FusesDivision(const Emitter& m, uint32_t pos, int d);
// A load of a register or of a pooled constant that only the addition,
// subtraction or multiplication right after it consumes.
bool FusesOperand(const Emitter& m, uint32_t pos, int d);
// A relation whose value only the conditional jump after it consumes.
bool FusesJump(const Emitter& m, uint32_t pos);

}  // namespace qurve::native
