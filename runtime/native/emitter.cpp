#include "runtime/native/emitter.h"

#include "runtime/native/arithmetic.h"
#include "runtime/native/code_memory.h"
#include "runtime/native/register_copies.h"
#include "runtime/native/row_frame.h"
#include "runtime/status.h"

namespace qurve::native {

namespace {

// A primitive done by the interpreter's routine: the d register values go to
// the value stack in memory and the cached slots to their homes (the call
// needs an empty register stack), the routine works there, and the values
// come back. A failure returns its code with the interpreter's stack depth, d.
void EmitHelperCall(Emitter* m, Cell prim, int d) {
  CodeBuffer* c = &m->code;
  const Plan& plan = *m->plan;
  for (int i = d - 1; i >= 0; --i) FstpTbyte(c, StackMem(i));
  for (int j = 0; j < m->copies; ++j) {  // reloaded from their slots after the call
    if (m->copy[j].dirty)
      StoreSlot(m, m->copy[j].slot);
    else
      Fstp(c, 0);
  }
  for (int k = 0; k < plan.count; ++k) StoreSlot(m, plan.slot[k]);
  FstpTbyte(c, kFrameP);
  FstpTbyte(c, kFrameQ);
  Drop(m, BelowQ(plan));  // the frame holds them
  Lea64(c, kRdi, StackMem(d));
  MovEsi(c, m->friendly);
  MovAbs(c, kRax, reinterpret_cast<uint64_t>(HelperOf(prim)));
  CallRax(c);
  CmpEax(c, kOk);
  const size_t ok = Jcc(c, kEqual);
  if (m->quiet) {
    EmitReloadVertexState(m);  // and the row again in full
    c->PatchRel(Jmp(c), m->restart);
  } else {
    if (plan.quiet) EmitRestartAfterQuiet(m, true);
    if (plan.privateFixed) EmitFixedFromFrame(m);
    // The routines fail only with errors a walk may leave out.
    if (m->leaveOut) m->holeJumps.push_back(Jmp(c));
    MovZeroExtendEax(c);
    MovAbs(c, kRdx, uint64_t(uint32_t(d)) << 32);
    OrRaxRdx(c);
    JumpToEpilogue(m);
  }
  c->Land(ok);
  const int after = d - kPrimitiveInfo[prim].needs + kPrimitiveInfo[prim].leaves;
  EmitReloadVertexState(m);
  for (int j = m->copies - 1; j >= 0; --j) LoadSlot(m, m->copy[j].slot);
  for (int i = 0; i < after; ++i) FldTbyte(c, StackMem(i));
}

// A fast path in registers guarded by a test whose failure (the jump made by
// `guard`) takes the interpreter's routine, which makes the checks.
template <class Guard, class Fast>
void EmitGuarded(Emitter* m, Cell prim, int d, Guard guard, Fast fast) {
  const size_t slow = guard();
  fast();
  const size_t done = Jmp(&m->code);
  m->code.Land(slow);
  EmitHelperCall(m, prim, d);
  m->code.Land(done);
}

// A load: p and q, the cached slots and the copies are register copies.
void EmitLoad(Emitter* m, Cell slot, int d) {
  const Plan& plan = *m->plan;
  if (int64_t{kEntry} * d >= m->room) {
    EmitExit(m, d, kStackOverflow);  // the run's exit: nothing follows
    m->open = false;
    m->copies = 0;
  } else if (int r = SlotRegister(*m, slot, d); r >= 0) {
    Fld(&m->code, r);
  } else if (plan.privateFixed && OutputIndex(slot) == 2 && !plan.outputStored[2]) {
    Fldz(&m->code);  // still +0
  } else {
    LoadSlot(m, static_cast<SlotRef>(slot));
  }
}

void EmitOperandOperation(Emitter* m, Cell slot, Cell op, int d) {
  CodeBuffer* c = &m->code;
  if (const int r = SlotRegister(*m, slot, d); r >= 0) {
    if (op == kPrimAdd) return FaddSt(c, r);
    return op == kPrimSub ? FsubSt(c, r) : FmulSt(c, r);
  }
  const size_t at = PoolEntry(FindSlot(m->s, static_cast<SlotRef>(slot))->pool);
  if (op == kPrimAdd) return FaddQwordRip(c, at);
  return op == kPrimSub ? FsubQwordRip(c, at) : FmulQwordRip(c, at);
}

// The store at pos. The quiet body leaves out the memory write when nothing
// reads the slot there before its next store (a copy of it takes the value).
// With `drop`, the drop after it too (the value leaves the stack).
void EmitStore(Emitter* m, uint32_t pos, Cell slot, int d, bool drop) {
  CodeBuffer* c = &m->code;
  if (int k = CachedIndex(*m->plan, slot); k >= 0) {
    const int r = d + m->copies + k;
    return drop ? Fstp(c, r) : Fst(c, r);
  }
  const int j = CopyIndex(*m, slot);
  const bool write = Wanted(*m, pos + 2, static_cast<SlotRef>(slot));
  if (!write) ++m->storesLeftOut;
  if (j >= 0) {
    m->copy[j].dirty = !write;
    if (drop && !write) return Fstp(c, d + j);
    Fst(c, d + j);
  }
  if (write) {
    if (!drop) Fld(c, 0);
    return StoreSlot(m, static_cast<SlotRef>(slot));
  }
  if (drop) Fstp(c, 0);
}

// The square root where a negative value leaves its vertex out: above zero
// the instruction, below zero the value stack and the copies popped and the
// hole's code (EmitHole), a zero or a not-a-number the routine.
void EmitSqrtOrHole(Emitter* m, int d) {
  CodeBuffer* c = &m->code;
  Fldz(c);
  Fxch(c, 1);
  Fucomi(c, 1);
  Fstp(c, 1);
  const size_t notAbove = Jcc(c, kBelowEqual);  // also unordered
  Fsqrt(c);
  const size_t done = Jmp(c);
  c->Land(notAbove);
  const size_t unordered = Jcc(c, kParity);
  const size_t zero = Jcc(c, kEqual);
  Drop(m, d + m->copies);
  m->holeEndJumps.push_back(Jmp(c));
  c->Land(unordered);
  c->Land(zero);
  EmitHelperCall(m, kPrimSqrt, d);
  c->Land(done);
}

// Division and square root in registers when their checks cannot fail.
void EmitGuardedArithmetic(Emitter* m, Cell prim, int d) {
  CodeBuffer* c = &m->code;
  if (prim == kPrimDiv) {
    // A divisor that is not zero (a not-a-number is not) needs no check.
    EmitGuarded(
        m, prim, d, [c] { return EmitZeroDivisorTest(c, kFrameP); }, [c] { Fdivp(c); });
  } else {
    // A value above zero passes the check unchanged; a zero, a negative
    // value or a not-a-number takes the routine, which decides exactly. The
    // comparison with zero sets the flags (FNSTSW after FXAM waits for the
    // status word). Where a failure is left out, a value below zero (its
    // sign set: the routine would fail) leaves the vertex out at once.
    if (m->leaveOut && !m->friendly && !m->quiet) return EmitSqrtOrHole(m, d);
    EmitGuarded(
        m, prim, d,
        [c] {
          Fldz(c);
          Fxch(c, 1);
          Fucomi(c, 1);
          Fstp(c, 1);
          return Jcc(c, kBelowEqual);  // also unordered
        },
        [c] { Fsqrt(c); });
  }
}

// A jump to the cell `target`. A backward one closes a loop: the copies go
// there, and a cancellation request is noticed.
void EmitJump(Emitter* m, uint32_t target, bool backward, int d) {
  if (!backward) return EmitForwardJump(m, target);
  DropCopies(m, m->at);
  EmitCancellationCheck(m, d);
  m->ToCell(Jmp(&m->code), target);
}

// Jumps when the condition `holds` of the flags does (whenTrue) or does not;
// d values remain, and the code goes on at `next` otherwise.
void EmitConditionalJump(Emitter* m, Cond holds, bool whenTrue, uint32_t target, bool backward,
                         int d, uint32_t next) {
  const Cond jump = whenTrue ? holds : Inverse(holds);
  if (!backward) return EmitForwardConditionalJump(m, jump, target, next);
  DropCopies(m, m->at);
  const size_t skip = Jcc(&m->code, Inverse(jump));
  EmitJump(m, target, true, d);
  m->code.Land(skip);
}

// ---------------------------------------------------------------------------
// A compound assignment to a cached slot, `load s; <e>; add; store s; drop`
// (or mul), where e is straight-line register arithmetic that cannot fail:
// e is computed with s left in its register and added into that register,
// FADDP ST(i), ST: the same operation with the same operands in the same
// places (s the destination, e the source), so the same bits, without the
// copy of s, the copy back and the drop on the slot's dependency chain.

// The cell of the add or mul when the load at pos (depth d) starts such an
// assignment, else 0.
uint32_t UpdateOperation(const Emitter& m, uint32_t pos, int d) {
  // Within e the depths are shifted by one (s is not on the register
  // stack), so a load there could look like the start of another one.
  if (m.inUpdate) return 0;
  const Cell slot = m.cells[pos + 1];
  if (CachedIndex(*m.plan, slot) < 0 || int64_t{kEntry} * d >= m.room) return 0;
  uint32_t at = pos + 2;
  for (;; at += 1 + OperandCells(m.cells[at])) {
    if (at > m.last) return 0;
    const CellInfo& info = m.s->info[at];
    const PrimitiveInfo& prim = kPrimitiveInfo[m.cells[at]];
    if (info.role != kInstruction || info.jumpTarget) return 0;
    if (info.depth - prim.needs <= d) break;  // takes s
    if (m.cells[at] == kPrimLoad) {
      if (int64_t{kEntry} * info.depth >= m.room) return 0;
    } else if (prim.native != kInline || (prim.kind != kBinary && prim.kind != kUnary)) {
      return 0;
    }
  }
  const Cell op = m.cells[at];
  if ((op != kPrimAdd && op != kPrimMul) || m.s->info[at].depth != d + 2) return 0;
  const CellInfo& store = m.s->info[at + 1];
  const CellInfo& drop = m.s->info[at + 3];
  if (m.cells[at + 1] != kPrimStore || m.cells[at + 2] != slot || store.jumpTarget ||
      m.cells[at + 3] != kPrimDrop || drop.role != kInstruction || drop.jumpTarget)
    return 0;
  return at;
}

void EmitUpdate(Emitter* m, uint32_t pos, int d, uint32_t at);

// One instruction at pos, depth d; returns the cells it took (3 when a
// relation and the conditional jump after it were fused, or a load and the
// division by a power of two after it).
uint32_t EmitInstruction(Emitter* m, uint32_t pos, int d) {
  CodeBuffer* c = &m->code;
  const Cell prim = m->cells[pos];
  m->at = pos;
  const uint32_t operand = OperandCells(prim) ? m->cells[pos + 1] : 0;
  switch (prim) {
    case kEndCell:
      EmitEnd(m, d);
      m->open = false;
      return 1;
    case kPrimLoad:
      if (FusesDivision(*m, pos, d)) {
        const uint32_t k = FindSlot(m->s, static_cast<SlotRef>(operand))->reciprocal;
        FmulQwordRip(c, PoolEntry(k));
        return 3;
      }
      if (uint32_t at = UpdateOperation(*m, pos, d); at > 0) {
        EmitUpdate(m, pos, d, at);
        return at + 4 - pos;
      }
      if (FusesOperand(*m, pos, d)) {
        EmitOperandOperation(m, operand, m->cells[pos + 2], d);
        return 3;
      }
      EmitLoad(m, operand, d);
      return 2;
    case kPrimStore:
      if (StartsCopy(*m, pos, d)) {
        StartCopy(m, static_cast<SlotRef>(operand));
        return 3;  // the drop too: the value stays as the copy
      }
      if (DropsAfter(*m, pos, 2)) {
        EmitStore(m, pos, operand, d, true);
        return 3;
      }
      EmitStore(m, pos, operand, d, false);
      return 2;
    case kPrimDrop:
      Drop(m, 1);
      return 1;
    case kPrimNop:
      return 1;
    case kPrimJump:
      EmitJump(m, operand, operand <= pos, d);
      m->open = false;
      m->copies = 0;
      return 2;
    case kPrimJumpIfTrue:
    case kPrimJumpIfFalse:
      EmitConditionalJump(m, EmitTruth(c), prim == kPrimJumpIfTrue, operand, operand <= pos, d - 1,
                          pos + 2);
      return 2;
    default:
      break;
  }
  if (IsRelation(prim)) {
    const Cond holds = EmitRelationFlags(c, prim);
    if (FusesJump(*m, pos)) {
      const uint32_t target = m->cells[pos + 2];
      EmitConditionalJump(m, holds, m->cells[pos + 1] == kPrimJumpIfTrue, target, target <= pos + 1,
                          d - 2, pos + 3);
      return 3;
    }
    // 1.0 or +0 from al
    SetAl(c, holds);
    Fldz(c);
    Fld1(c);
    TestAlAl(c);
    Fcmove(c, 1);
    Fstp(c, 1);
    return 1;
  }
  switch (kPrimitiveInfo[prim].native) {
    case kInline:
      EmitInlineArithmetic(c, prim);
      break;
    case kGuarded:
      EmitGuardedArithmetic(m, prim, d);
      break;
    case kRoutine:
      EmitHelperCall(m, prim, d);
      break;
  }
  return 1;
}

// e with s not on the register stack (one value less than the interpreter's
// stack there), then the operation into s's register.
void EmitUpdate(Emitter* m, uint32_t pos, int d, uint32_t at) {
  m->inUpdate = true;
  for (uint32_t cell = pos + 2; cell < at;) {
    if (int h = HoistAt(m->plan->hoists, cell); h >= 0) {
      EmitHoistedUse(m, h, 1);
      cell = m->plan->hoists.at[h].end;
    } else {
      cell += EmitInstruction(m, cell, m->s->info[cell].depth - 1);
    }
  }
  m->inUpdate = false;
  const int reg = d + 1 + m->copies + CachedIndex(*m->plan, m->cells[pos + 1]);
  if (m->cells[at] == kPrimAdd)
    FaddpTo(&m->code, reg);
  else
    FmulpTo(&m->code, reg);
}

// The slots whose values the pool holds, each with the reciprocal only when
// a division of the code multiplies by it: the other reciprocals are never
// read, so a new value need not have one.
uint32_t WritePooledSlots(Emitter* m, const Layout& layout, uint32_t last) {
  const Scratch& s = *m->s;
  for (uint32_t pos = 0; pos <= last; ++pos)
    if (s.info[pos].role == kInstruction && m->cells[pos] == kPrimLoad &&
        FusesDivision(*m, pos, s.info[pos].depth))
      FindSlot(m->s, static_cast<SlotRef>(m->cells[pos + 1]))->pooledDivisor = true;
  uint32_t count = 0;
  for (uint32_t k = 0; k < s.usedCount; ++k) {
    const SlotUse& u = s.slots[s.used[k]];
    if (u.pool == 0) continue;
    const PooledSlot p{u.ref, u.pool, u.pooledDivisor ? u.reciprocal : 0};
    PutPooledSlot(m->code.base, layout, count++, p);
  }
  return count;
}

// The vertex start and the instruction cells, in the full or the quiet body.
void EmitBody(Emitter* m, bool quiet) {
  CodeBuffer* c = &m->code;
  m->quiet = quiet;
  m->copies = 0;
  m->fixups = 0;
  m->open = true;
  MarkArrivals(m);
  m->bodyEntry = c->at;
  EmitVertexStart(m);
  if (!quiet) m->fullEntry = m->bodyEntry, m->fullStart = m->vertexStart;
  uint32_t firstCell = 0;
  while (firstCell < m->last && m->s->info[firstCell].role != kInstruction) ++firstCell;
  if (firstCell != m->start) m->ToCell(Jmp(c), m->start);  // else it follows
  for (uint32_t pos = 0; pos <= m->last && !c->full;) {
    if (m->s->info[pos].role != kInstruction) {
      ++pos;
      continue;
    }
    if (m->s->info[pos].jumpTarget) Arrive(m, pos);
    m->s->offset[pos] = static_cast<uint32_t>(c->at);
    SettleCopies(m, pos);
    m->open = true;
    if (int h = HoistAt(m->plan->hoists, pos); h >= 0) {
      EmitHoistedUse(m, h);
      pos = m->plan->hoists.at[h].end;
    } else {
      pos += EmitInstruction(m, pos, m->s->info[pos].depth);
    }
  }
  for (uint32_t i = 0; i < m->fixups; ++i)
    c->PatchRel(m->s->fixups[i].at, m->s->offset[m->s->fixups[i].target]);
}

}  // namespace

// The full body runs a row's last vertex (and any vertex without a quiet
// body), the quiet body the others.
bool Emit(Emitter* m, const Executor& e, uint32_t last, uint32_t* pooledSlots) {
  CodeBuffer* c = &m->code;
  const Layout layout = MakeLayout(m->plan->poolCount, last + 1);
  EmitDataPage(c, layout, m->s->pool, m->plan->poolCount, e.code, last + 1);
  c->PadTo(layout.code);
  EmitEpilogue(c);
  if (c->at > layout.entry) return false;
  c->PadTo(layout.entry);
  EmitPrologue(m, e);
  if (!m->plan->quiet) {
    EmitBody(m, false);
    if (m->leaveOut) EmitHole(m);
  } else {
    MovByteImm(c, kRestarted, 0);
    Lea64(c, kRax, {kR15, 1});
    CmpDword(c, kRax, kCount);
    const size_t toQuiet = Jcc(c, kBelow);
    const size_t toFull = Jmp(c);
    const size_t restarted = EmitRowRestart(m);
    c->Land(toFull);
    EmitBody(m, false);
    if (m->leaveOut) EmitHole(m);
    c->PatchRel(restarted, m->fullEntry);
    c->Land(toQuiet);
    EmitBody(m, true);
  }
  *pooledSlots = WritePooledSlots(m, layout, last);
  return !c->full;
}

}  // namespace qurve::native
