/*
 * Walks every path from the start cell with a work list, marking each reached cell as an
 * instruction or an operand and recording the stack depth before each instruction and its
 * successors. Reach queues each newly found instruction, and Follow pops one, checks its primitive
 * against its depth and reaches its successors. Any inconsistency clears a->ok. WeighLoops later
 * turns the backward jumps into per-cell loop counts.
 */
#include "runtime/native/analysis.h"

#include <cstring>

namespace qurve::native {

namespace {

// Records pos as a successor of from (none for UINT32_MAX at the start) and queues pos only the
// first time it is reached. A later arrival must bring the same depth.
void Reach(Scratch* s, Analysis* a, uint32_t from, uint32_t pos, int depth) {
  if (pos >= kMaxCells || depth > kMaxDepth) {
    a->ok = false;
    return;
  }
  if (from < kMaxCells) {
    CellInfo& f = s->info[from];
    f.next[f.successors++] = pos;
  }
  CellInfo& c = s->info[pos];
  if (c.role == kInstruction) {
    if (c.depth != depth) a->ok = false;
    return;
  }
  if (c.role == kOperand) {
    a->ok = false;
    return;
  }
  c.role = kInstruction;
  c.depth = static_cast<int8_t>(depth);
  s->work[a->pending++] = pos;
  if (pos > a->last) a->last = pos;
}

bool TakeOperand(Scratch* s, uint32_t pos) {
  if (pos >= kMaxCells || s->info[pos].role == kInstruction) return false;
  s->info[pos].role = kOperand;
  return true;
}

void MarkTarget(Scratch* s, uint32_t pos) {
  if (pos < kMaxCells) s->info[pos].jumpTarget = true;
}

void Follow(Scratch* s, Analysis* a, uint32_t pos) {
  const Cell c = a->code[pos];
  const int d = s->info[pos].depth;
  // A primitive with an operand claims the next cell. This fails when that cell is already an
  // instruction.
  if (c >= kPrimitiveCount || (OperandCells(c) && !TakeOperand(s, pos + 1))) {
    a->ok = false;
    return;
  }
  const PrimitiveInfo& prim = kPrimitiveInfo[c];
  if (d < prim.needs) {
    a->ok = false;
    return;
  }
  if (d + prim.scratch > a->peak) a->peak = d + prim.scratch;
  // Depth after the primitive: for example, add at depth 3 with needs 2 and leaves 1 gives 2.
  const int after = d - prim.needs + prim.leaves;
  switch (c) {
    case kEndCell:
      return;
    case kPrimLoad:
      // Without room for d more entries the load gets no successor, so the cells reached only
      // through it stay unseen.
      if (int64_t{kEntry} * d < a->room) Reach(s, a, pos, pos + 2, after);  // else: overflow here
      return;
    case kPrimStore:
      // A store to p or q makes Analyse return false through storesInput.
      if (InputIndex(a->code[pos + 1]) >= 0) a->storesInput = true;
      return Reach(s, a, pos, pos + 2, after);
    case kPrimJump:
    case kPrimJumpIfTrue:
    case kPrimJumpIfFalse:
      MarkTarget(s, a->code[pos + 1]);
      Reach(s, a, pos, a->code[pos + 1], after);
      // An unconditional jump's only successor is its target; conditional jumps also fall through
      // to pos + 2.
      if (c != kPrimJump) Reach(s, a, pos, pos + 2, after);
      return;
    default:
      return Reach(s, a, pos, pos + 1, after);
  }
}

}  // namespace

int InputIndex(Cell slot) {
  for (int input = 0; input < kInputs; ++input)
    if (static_cast<SlotRef>(slot) == InputSlot(input)) return input;
  return -1;
}

int OutputIndex(Cell slot) {
  for (int axis = 0; axis < 3; ++axis)
    if (static_cast<SlotRef>(slot) == OutputSlot(axis)) return axis;
  return -1;
}

bool Analyse(const Executor& e, uint32_t start, Scratch* s, Analysis* a) {
  a->code = e.code;
  a->room = e.stackLimit - e.stackBase;
  a->start = start;
  // The start has no predecessor and depth 0; the loop pops the most recently queued cell until
  // none remain or a check fails.
  Reach(s, a, UINT32_MAX, start, 0);
  while (a->ok && a->pending > 0) Follow(s, a, s->work[--a->pending]);
  return a->ok && !a->storesInput;
}

void WeighLoops(const Cell* code, uint32_t last, Scratch* s) {
  // Clears through last + 1, since the decrement at pos + 1 can land there.
  std::memset(s->loops, 0, sizeof(int32_t) * (last + 2));
  for (uint32_t pos = 0; pos <= last; ++pos) {
    if (s->info[pos].role != kInstruction || kPrimitiveInfo[code[pos]].kind != kTargetOperand)
      continue;
    // Only jumps to the same or an earlier cell count. For a jump at 10 to 4, +1 goes at 4 and -1
    // at 11, so after the prefix sum cells 4 to 10 hold 1.
    if (code[pos + 1] > pos) continue;
    ++s->loops[code[pos + 1]];
    --s->loops[pos + 1];
  }
  for (uint32_t pos = 1; pos <= last; ++pos) s->loops[pos] += s->loops[pos - 1];
}

}  // namespace qurve::native
