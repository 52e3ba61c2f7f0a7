// The first step of the native translation: which cells of the per-vertex
// part are instructions, the value stack depth before each, where control
// can go from each, and which can be jump targets.
//
// Only programs whose stack depth is known at every cell are translated (what
// the compiler emits always is): then the overflow check of each load is
// decided in advance, exactly where the interpreter would make it, and the
// depth never exceeds what the x87 registers hold.
#pragma once

#include <cstdint>

#include "runtime/executor.h"
#include "runtime/run_block.h"
#include "runtime/slots.h"

namespace qurve::native {

constexpr uint32_t kMaxCells = kRunBufferMax / sizeof(Cell);
// The eight x87 registers hold, from the bottom, q and p (which no
// per-vertex part can assign), up to five stack values, and one temporary of
// store, atan, frac, the comparisons or the square root's test.
constexpr int kRegisters = 8;
constexpr int kMaxDepth = 5;
constexpr int kInputs = 2;
constexpr int kEntry = kValueBytes;  // bytes of one value, in a slot or on the stack

enum Role : uint8_t { kUnseen, kInstruction, kOperand };

struct CellInfo {
  Role role;
  bool jumpTarget;
  int8_t depth;        // values on the stack before the instruction
  uint8_t successors;  // instructions that can follow (none after an exit)
  uint32_t next[2];
};

// Every slot the run names, found by open addressing on its SlotRef.
constexpr uint32_t kHashSize = 1u << 15;  // above twice the operand cells of any program
struct SlotUse {
  SlotRef ref;
  bool used;
  bool stored;    // some store of the run writes it
  bool overlaps;  // shares bytes with another slot or the value stack: never cached
  uint64_t score;
  uint32_t pool;        // 1 + its index in the constant pool, or 0
  uint32_t reciprocal;  // for a power of two: 1 + the pool index of its reciprocal, or 0
  bool pooledDivisor;   // a division of the code multiplies by that reciprocal
};

struct Fixup {
  uint32_t at;      // rel32 field
  uint32_t target;  // cell
};

// The working tables of one translation, per cell and per slot. Large
// (about 2 MB), so kept and reused (translator_tables.h); ClearScratch zeroes
// the tables that are read before being written.
struct Scratch {
  CellInfo info[kMaxCells];
  uint32_t work[kMaxCells];
  uint32_t offset[kMaxCells];    // machine code offset of each instruction
  int32_t loops[kMaxCells + 1];  // backward jumps whose range holds the cell
  uint8_t assigned[kMaxCells];   // cached slots stored on every path to the cell
  uint64_t stored[kMaxCells];    // independence: tracked slots stored on every path to the cell
  uint64_t live[kMaxCells];      // tracked slots some path from the cell loads before storing
  uint8_t
      arrival[kMaxCells];  // the register copies a jump target starts with (register_copies.cpp)
  bool seen[kMaxCells];
  bool queued[kMaxCells];  // on the work list (at most once, so it never overflows)
  Fixup fixups[2 * kMaxCells];
  SlotUse slots[kHashSize];
  uint32_t used[kHashSize];  // the indices of the entries in use, in table order once collected
  uint32_t usedCount;
  SlotRef sorted[kHashSize];
  uint64_t pool[kHashSize];  // the bits of the doubles of the constant pool
};

struct Analysis {
  const Cell* code = nullptr;
  int64_t room = 0;  // stackLimit - stackBase: a load needs 10 x depth below it
  uint32_t start = 0;
  uint32_t last = 0;         // the last instruction cell
  int peak = 0;              // registers the value stack takes at most, temporaries included
  bool storesInput = false;  // a store to p or q: then p and q are not constant
  bool ok = true;
  uint32_t pending = 0;
};

// Follows every path from `start` and fixes the depth of every reachable
// cell into s->info. False for anything the compiler never emits (unknown
// cells, a cell that is both instruction and operand, a pop from an empty
// stack, paths that meet at different depths), for stacks deeper than the
// registers, and for a store to p or q.
bool Analyse(const Executor& e, uint32_t start, Scratch* s, Analysis* a);

// The slot of p (0) or q (1), or -1; of x (0), y (1), z (2), or -1.
int InputIndex(Cell slot);
int OutputIndex(Cell slot);
inline bool IsFixed(SlotRef slot) {
  return InputIndex(static_cast<Cell>(slot)) >= 0 || OutputIndex(static_cast<Cell>(slot)) >= 0;
}
inline SlotRef InputSlot(int input) { return kSlotP + SlotRef{sizeof(Real80)} * input; }
inline SlotRef OutputSlot(int axis) { return kSlotX + SlotRef{sizeof(Real80)} * axis; }
inline SlotRef MiddleSlot(int axis) { return kSlotXmid + SlotRef{sizeof(Real80)} * axis; }

// Cells inside a loop weigh 16 times more per enclosing loop: s->loops[pos]
// counts the backward jumps whose range holds pos.
void WeighLoops(const Cell* code, uint32_t last, Scratch* s);

}  // namespace qurve::native
