#include "runtime/native/emitter_state.h"

#include "runtime/native/code_memory.h"

namespace qurve::native {

bool Wanted(const Emitter& m, uint32_t pos, SlotRef slot) {
  return !m.quiet || LiveAt(*m.plan, *m.s, pos, slot);
}

void JumpToEpilogue(Emitter* m) { m->code.PatchRel(Jmp(&m->code), m->epilogue); }

void Drop(Emitter* m, int n) {
  for (int i = 0; i < n; ++i) Fstp(&m->code, 0);
}

void LoadSlot(Emitter* m, SlotRef slot) {
  if (uint32_t k = FindSlot(m->s, slot)->pool; k > 0)
    FldQwordRip(&m->code, PoolEntry(k));
  else
    FldTbyte(&m->code, SlotMem(slot));
}
void StoreSlot(Emitter* m, SlotRef slot) { FstpTbyte(&m->code, SlotMem(slot)); }

int BelowQ(const Plan& plan) { return plan.hoistRegisters + plan.stepRegister; }

int CopyIndex(const Emitter& m, Cell slot) {
  for (int j = 0; j < m.copies; ++j)
    if (m.copy[j].slot == static_cast<SlotRef>(slot)) return j;
  return -1;
}

int FreeRegisters(const Emitter& m, int copies) {
  return kRegisters - kInputs - BelowQ(*m.plan) - m.plan->count - copies;
}

int SlotRegister(const Emitter& m, Cell slot, int d) {
  const Plan& plan = *m.plan;
  const int below = d + m.copies;  // the first cached slot
  if (int input = InputIndex(slot); input >= 0) return below + plan.count + input;
  if (int k = CachedIndex(plan, slot); k >= 0) return below + k;
  if (int j = CopyIndex(m, slot); j >= 0) return d + j;
  const int axis = OutputIndex(slot);
  if (plan.privateFixed && axis >= 0 && axis < 2 && !plan.outputStored[axis])
    return below + plan.count + axis;
  return -1;
}

bool DropsAfter(const Emitter& m, uint32_t pos, uint32_t cells) {
  const CellInfo& next = m.s->info[pos + cells];
  return m.cells[pos + cells] == kPrimDrop && next.role == kInstruction && !next.jumpTarget;
}

bool FusesDivision(const Emitter& m, uint32_t pos, int d) {
  if (int64_t{kEntry} * d >= m.room || m.cells[pos + 2] != kPrimDiv) return false;
  const CellInfo& div = m.s->info[pos + 2];
  if (div.role != kInstruction || div.jumpTarget) return false;
  return FindSlot(m.s, static_cast<SlotRef>(m.cells[pos + 1]))->reciprocal > 0;
}

// A load of a register or of a constant from the pool that only the
// addition, subtraction or multiplication right after it consumes, with the
// operation's first operand on top: the operation takes the second where it
// is, in the same places (destination, source) as the popping form, so it
// is the same operation on the same operands.
bool FusesOperand(const Emitter& m, uint32_t pos, int d) {
  if (m.inUpdate || d < 1 || int64_t{kEntry} * d >= m.room) return false;
  const Cell op = m.cells[pos + 2];
  const CellInfo& info = m.s->info[pos + 2];
  if (info.role != kInstruction || info.jumpTarget ||
      (op != kPrimAdd && op != kPrimSub && op != kPrimMul))
    return false;
  const Cell slot = m.cells[pos + 1];
  return SlotRegister(m, slot, d) >= 0 || FindSlot(m.s, static_cast<SlotRef>(slot))->pool > 0;
}

bool FusesJump(const Emitter& m, uint32_t pos) {
  const Cell next = m.cells[pos + 1];
  const CellInfo& jump = m.s->info[pos + 1];
  return (next == kPrimJumpIfTrue || next == kPrimJumpIfFalse) && jump.role == kInstruction &&
         !jump.jumpTarget;
}

}  // namespace qurve::native
