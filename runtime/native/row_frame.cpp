#include "runtime/native/row_frame.h"

#include "runtime/native/arithmetic.h"
#include "runtime/native/code_memory.h"
#include "runtime/native/register_copies.h"
#include "runtime/status.h"

namespace qurve::native {

static_assert(sizeof(std::atomic<bool>) == 1, "a cancellation request is read as one byte");

namespace {

// With p or q (input 0 or 1) on top: writes it to its slot, popping it, and
// first to x or y too when the run never stores that one (it still holds p or
// q). Then z likewise, as +0, after the second input.
void EmitInputToSlots(Emitter* m, int input) {
  if (!m->plan->outputStored[input]) {
    Fld(&m->code, 0);
    StoreSlot(m, OutputSlot(input));
  }
  StoreSlot(m, InputSlot(input));
  if (input + 1 == kInputs && !m->plan->outputStored[2]) {
    Fldz(&m->code);
    StoreSlot(m, OutputSlot(2));
  }
}

// With the value stack popped: each cached slot to its home, then p and q
// off the registers. With private fixed slots, `fixed` says whether p, q, x,
// y and z are written too (an x, y or z the run never stores still holds
// its start: p, q or +0); else cached ones among them are dropped.
void EmitWriteBack(Emitter* m, bool fixed = true) {
  const Plan& plan = *m->plan;
  for (int k = 0; k < plan.count; ++k) {
    if (plan.privateFixed && !fixed && IsFixed(plan.slot[k]))
      Drop(m, 1);
    else
      StoreSlot(m, plan.slot[k]);
  }
  if (!plan.privateFixed || !fixed) return Drop(m, kInputs + BelowQ(plan));
  for (int input = 0; input < kInputs; ++input) EmitInputToSlots(m, input);
  Drop(m, BelowQ(plan));
}

// The entry's result in rax: status in the low half, stack depth in the high.
void EmitReturn(Emitter* m, int d, int status) {
  MovAbs(&m->code, kRax, (uint64_t(uint32_t(d)) << 32) | uint32_t(status));
  JumpToEpilogue(m);
}

}  // namespace

// In the full body of a row with quiet vertices before this one (r15 > 0)
// that has not started again yet: to the row's start again, in full, with
// the registers as at a vertex's start (the slots lack the quiet vertices'
// stores). `reload` puts them back first (EmitReloadVertexState).
void EmitRestartAfterQuiet(Emitter* m, bool reload) {
  CodeBuffer* c = &m->code;
  Test32(c, kR15);
  const size_t first = Jcc(c, kEqual);
  CmpByte(c, kRestarted, 0);
  const size_t again = Jcc(c, kNotEqual);
  if (reload) EmitReloadVertexState(m);
  c->PatchRel(Jmp(c), m->restart);
  c->Land(first);
  c->Land(again);
}

void EmitExit(Emitter* m, int d, int status) {
  Drop(m, d + m->copies);
  // A quiet vertex fails again in full (Plan::quiet). So does a cancelled
  // one: the request still stands, so the full body stops at the first
  // backward jump it meets, at that vertex or an earlier one. A failure in
  // the full body after quiet vertices likewise.
  if (m->quiet) return m->code.PatchRel(Jmp(&m->code), m->restart);
  if (m->plan->quiet) EmitRestartAfterQuiet(m, false);
  EmitWriteBack(m);
  EmitReturn(m, d, status);
}

// Every loop closes with a jump to an earlier cell; that is where a
// cancellation request is noticed.
void EmitCancellationCheck(Emitter* m, int d) {
  if (!m->cancel) return;
  MovAbs(&m->code, kRax, reinterpret_cast<uint64_t>(m->cancel));
  CmpByte(&m->code, {kRax, 0}, 0);
  const size_t on = Jcc(&m->code, kEqual);
  EmitExit(m, d, kEvaluationCancelled);
  m->code.Land(on);
}

namespace {

// Whether an axis's record is the same for every vertex of the row: y or z
// that the run never stores (so still q or +0) against a middle that the run
// never stores either. Its conversion is made once, at the start of the row.
bool RowRecordAxis(const Emitter& m, int axis) {
  const Plan& plan = *m.plan;
  if (axis == 0 || !plan.privateFixed || plan.outputStored[axis]) return false;
  const SlotUse* mid = FindSlot(m.s, MiddleSlot(axis));
  return !mid->stored && !mid->overlaps && CachedIndex(plan, static_cast<Cell>(mid->ref)) < 0;
}

// The conversion below with the value on top of the register stack.
// The value on top less the axis's middle: from the register `reg` when it
// has one (else -1), from the constant pool, or from its slot.
void EmitLessMiddle(Emitter* m, int axis, int reg) {
  CodeBuffer* c = &m->code;
  if (reg >= 0) return FsubSt(c, reg);
  if (uint32_t k = FindSlot(m->s, MiddleSlot(axis))->pool; k > 0)
    return FsubQwordRip(c, PoolEntry(k));
  LoadSlot(m, MiddleSlot(axis));
  Fsubp(c);
}

void EmitFixedPointOf(Emitter* m, int axis, Mem to) {
  EmitLessMiddle(m, axis, -1);
  FmulDwordRip(&m->code, kScale);
  FistpDword(&m->code, to);
}

// floor((v - mid) x 128) of one axis into out[axis] (r13), with the value
// and the middle taken from registers where they are (a copy of a stored
// output among them, m->copies of which lie on top), else from their slots.
// An output the run never stores, by name or through a slot sharing its
// bytes, still holds its start: p, q or +0.
void EmitFixedPoint(Emitter* m, int axis) {
  const Plan& plan = *m->plan;
  const Mem point{kR14, 8 * axis};
  if (RowRecordAxis(*m, axis)) {
    if (m->keepSurface) {  // q or +0, as the row's start converted it
      if (axis == 1)
        MovQwordFrom(&m->code, kRax, kRowY);
      else
        Xor32(&m->code, kRax, kRax);
      MovQwordTo(&m->code, point, kRax);
    }
    MovDwordFrom(&m->code, kRax, RowRecord(axis));
    return MovDwordTo(&m->code, {kR13, 4 * axis}, kRax);
  }
  const int above = m->copies;
  const int cached = CachedIndex(plan, static_cast<Cell>(OutputSlot(axis)));
  const int copy = CopyIndex(*m, static_cast<Cell>(OutputSlot(axis)));
  if (cached >= 0)
    Fld(&m->code, above + cached);
  else if (copy >= 0)
    Fld(&m->code, copy);
  else if (plan.outputStored[axis] || !plan.privateFixed)  // a store may reach it by other bytes
    LoadSlot(m, OutputSlot(axis));
  else if (axis < 2)
    Fld(&m->code, above + plan.count + axis);
  else
    Fldz(&m->code);
  if (m->keepSurface) FstQword(&m->code, point);
  const int mid = CachedIndex(plan, static_cast<Cell>(MiddleSlot(axis)));
  EmitLessMiddle(m, axis, mid >= 0 ? above + mid + 1 : -1);
  FmulDwordRip(&m->code, kScale);
  FistpDword(&m->code, {kR13, 4 * axis});
}

// One cell of a hoisted expression at the start of the row, with `rel` values
// of the expression on the otherwise empty register stack.
// A guard that fails adds its jump and depth to `fails`. Returns the cells
// it took.
struct GuardFailure {
  size_t hole;
  int depth;
};
uint32_t EmitRowInstruction(Emitter* m, uint32_t pos, int* rel, GuardFailure* fails,
                            int* failCount) {
  CodeBuffer* c = &m->code;
  const Cell prim = m->cells[pos];
  switch (prim) {
    case kPrimLoad:
      if (FusesDivision(*m, pos, m->s->info[pos].depth)) {
        const SlotRef divisor = static_cast<SlotRef>(m->cells[pos + 1]);
        FmulQwordRip(c, PoolEntry(FindSlot(m->s, divisor)->reciprocal));
        return 3;
      }
      if (InputIndex(m->cells[pos + 1]) == 1)
        FldTbyte(c, kArgQ);  // q, still the entry's argument
      else
        LoadSlot(m, static_cast<SlotRef>(m->cells[pos + 1]));
      ++*rel;
      return 2;
    case kPrimNop:
      return 1;
    case kPrimDiv: {
      fails[(*failCount)++] = {EmitZeroDivisorTest(c, kFrameP), *rel};
      Fdivp(c);
      --*rel;
      return 1;
    }
    case kPrimSqrt:
      Fxam(c);
      FnstswAx(c);
      TestAh(c, 0x02);
      fails[(*failCount)++] = {Jcc(c, kNotEqual), *rel};
      Fsqrt(c);
      return 1;
    default:
      EmitInlineArithmetic(c, prim);
      *rel += kPrimitiveInfo[prim].leaves - kPrimitiveInfo[prim].needs;
      return 1;
  }
}

// The hoisted expressions, once per call, before anything else is on the
// register stack: each into the frame, then the first hoistRegisters onto the
// register stack (the first of them on top, to lie just below q), above the
// step. A check that fails leaves the whole row to the interpreter before
// anything is written, so that the error (or Friendly syntax's value) comes
// at the vertex and in the order the interpreter gives it.
void EmitRowValues(Emitter* m) {
  CodeBuffer* c = &m->code;
  const Plan& plan = *m->plan;
  const Hoists& hoists = plan.hoists;
  for (int h = 0; h < hoists.count; ++h) {
    GuardFailure fails[kMaxGuards];
    int failCount = 0, rel = 0;
    for (uint32_t pos = hoists.at[h].first; pos < hoists.at[h].end;) {
      if (m->s->info[pos].role != kInstruction)
        ++pos;
      else
        pos += EmitRowInstruction(m, pos, &rel, fails, &failCount);
    }
    FstpTbyte(c, RowValue(h));
    if (failCount == 0) continue;
    const size_t next = Jmp(c);
    for (int f = 0; f < failCount; ++f) {
      c->Land(fails[f].hole);
      Drop(m, fails[f].depth);
      EmitReturn(m, 0, kRowLeftToInterpreter);
    }
    c->Land(next);
  }
  FldTbyte(c, kArgStep);
  if (plan.stepRegister) Fld(c, 0);
  FstpTbyte(c, kFrameStep);
  for (int h = plan.hoistRegisters - 1; h >= 0; --h) FldTbyte(c, RowValue(h));
}

// After the row's last vertex, with the registers as at a vertex's start:
// the slots written back (p, q, x, y and z only when the caller asked for
// them) and success returned.
void EmitRowEnd(Emitter* m, int d) {
  if (m->plan->privateFixed) {
    CmpByte(&m->code, kWriteFixed, 0);
    const size_t quiet = Jcc(&m->code, kEqual);
    EmitWriteBack(m, true);
    EmitReturn(m, d, kOk);
    m->code.Land(quiet);
    EmitWriteBack(m, false);
  } else {
    EmitWriteBack(m);
  }
  EmitReturn(m, d, kOk);
}

}  // namespace

// The end of a run: the vertex, then the next vertex of the row, or after
// the last the exit; with private fixed slots, the fixed slots are written
// only when the caller asked for them. The quiet body goes on with the
// full one for the row's last vertex.
void EmitEnd(Emitter* m, int d) {
  CodeBuffer* c = &m->code;
  Drop(m, d);
  // Copies of x, y and z give the conversion their values; the quiet body
  // wants nothing else of them, and the other copies nothing at all. The
  // conversion needs two registers.
  while (m->copies > 0 && FreeRegisters(*m, m->copies) < 2) RemoveCopy(m, m->copies - 1, m->at);
  for (int axis = 0; axis < 3; ++axis) EmitFixedPoint(m, axis);
  Drop(m, m->copies);
  m->copies = 0;
  if (m->keepSurface) {
    MovByteImm(c, {kR14, offsetof(SurfacePoint, defined)}, 1);
    AddImm8(c, kR14, sizeof(SurfacePoint));
  }
  AddImm8(c, kR13, 3 * sizeof(int32_t));
  AddImm8(c, kR15, 1, false);
  if (m->quiet) {
    Lea64(c, kRax, {kR15, 1});
    CmpDword(c, kRax, kCount);
    c->PatchRel(Jcc(c, kBelow), m->vertexStart);
    return c->PatchRel(Jmp(c), m->fullStart);
  }
  CmpDword(c, kR15, kCount);
  c->PatchRel(Jcc(c, kBelow), m->vertexStart);
  EmitRowEnd(m, d);
}

// Adds the vertices done (r15) to the result in rax, pops what the entry
// pushed and returns.
void EmitEpilogue(CodeBuffer* c) {
  Mov64(c, kRdx, kR15);
  ShlImm8(c, kRdx, 40);
  OrRaxRdx(c);
  AddRsp(c, kFrameSize);
  Pop(c, kR15);
  Pop(c, kR14);
  Pop(c, kR13);
  Pop(c, kR12);
  AddRsp(c, 8);
  Pop(c, kRbx);
  Ret(c);
}

// The entry (the row's start in rdi, out in rsi, the vertex count in edx,
// writeFixed in ecx, the surface in r8; eight bytes between the saved
// registers keep the stack aligned and hold the row's y for the surface):
// the row's values and p's step, the records' row-wide axes,
// then q and the first p at the bottom of the registers, then the cached
// slots, each from its slot or as a placeholder.
void EmitPrologue(Emitter* m, const Executor& e) {
  CodeBuffer* c = &m->code;
  const Plan& plan = *m->plan;
  Push(c, kRbx);
  SubRsp(c, 8);
  for (Reg r : {kR12, kR13, kR14, kR15}) Push(c, r);
  SubRsp(c, kFrameSize);
  MovDwordTo(c, kCount, kRdx);
  MovByteTo(c, kWriteFixed, kRcx);
  Mov64(c, kR13, kRsi);
  Mov64(c, kR14, kR8);
  Xor32(c, kR15, kR15);
  MovAbs(c, kRbx, reinterpret_cast<uint64_t>(e.arena));
  MovAbs(c, kR12, reinterpret_cast<uint64_t>(e.stackBase));
  EmitRowValues(m);
  FldTbyte(c, kArgQ);
  for (int axis = 1; axis < 3; ++axis) {
    if (!RowRecordAxis(*m, axis)) continue;
    if (axis == 1)
      Fld(c, 0);
    else
      Fldz(c);
    if (axis == 1 && m->keepSurface) FstQword(c, kRowY);
    EmitFixedPointOf(m, axis, RowRecord(axis));
  }
  FldTbyte(c, kArgP);
  if (plan.quiet) {
    Fld(c, 0);
    FstpTbyte(c, kFrameFirstP);
  }
  for (int k = plan.count - 1; k >= 0; --k) {
    if (!IsFixed(plan.slot[k]) && (plan.fromMemory & (1u << k)))
      LoadSlot(m, plan.slot[k]);
    else
      Fldz(c);  // set at each vertex, or a placeholder every path stores first
  }
}

// The start of each vertex but the first advances p by the step, as the walk
// does (p + step, the same addition in the same mode), then does the walk's
// slot writes: p and x from p, q and y from q, z = +0, into registers where
// they live, else into their slots. The other cached slots keep their
// registers from vertex to vertex: nothing else writes their slots during
// the call.
void EmitVertexStart(Emitter* m) {
  CodeBuffer* c = &m->code;
  const Plan& plan = *m->plan;
  const size_t first = Jmp(c);
  m->vertexStart = c->at;
  if (plan.stepRegister)
    Fld(c, plan.count + kInputs + plan.hoistRegisters);
  else
    FldTbyte(c, kFrameStep);
  FaddpTo(c, plan.count + 1);  // p, in place
  c->Land(first);
  const SlotRef starts[] = {InputSlot(0), InputSlot(1), OutputSlot(0), OutputSlot(1),
                            OutputSlot(2)};
  for (int i = 0; i < 5; ++i) {
    // Private p and q are never in memory during the run, nor an output the
    // run never stores (its loads take p, q or +0).
    if (plan.privateFixed && (i < 2 || !plan.outputStored[i - 2])) continue;
    // The quiet body leaves out an x, y or z every path stores before use.
    if (!Wanted(*m, m->start, starts[i])) continue;
    if (i == 4)
      Fldz(c);
    else
      Fld(c, plan.count + i % 2);
    if (int k = CachedIndex(plan, static_cast<Cell>(starts[i])); k >= 0)
      Fstp(c, k + 1);
    else
      StoreSlot(m, starts[i]);
  }
}

// A failed routine: with everything spilled (p and q in the frame), the
// private fixed slots that are not in memory yet are written.
void EmitFixedFromFrame(Emitter* m) {
  for (int input = 0; input < kInputs; ++input) {
    FldTbyte(&m->code, input == 0 ? kFrameP : kFrameQ);
    EmitInputToSlots(m, input);
  }
}

// After a routine call: the registers a vertex starts with (row values, q, p
// and the cached slots) back from the frame and the slots.
void EmitReloadVertexState(Emitter* m) {
  CodeBuffer* c = &m->code;
  const Plan& plan = *m->plan;
  if (plan.stepRegister) FldTbyte(c, kFrameStep);
  for (int h = plan.hoistRegisters - 1; h >= 0; --h) FldTbyte(c, RowValue(h));
  FldTbyte(c, kFrameQ);
  FldTbyte(c, kFrameP);
  for (int k = plan.count - 1; k >= 0; --k) LoadSlot(m, plan.slot[k]);
}

// A hoisted expression in a vertex: the row's value, from its register or
// the frame; `hidden` values of the stack are not in registers (see
// EmitUpdate).
void EmitHoistedUse(Emitter* m, int h, int hidden) {
  const Hoist& hoist = m->plan->hoists.at[h];
  const int d = m->s->info[hoist.first].depth - hidden;
  if (h < m->plan->hoistRegisters)
    Fld(&m->code, d + m->copies + m->plan->count + kInputs + h);
  else
    FldTbyte(&m->code, RowValue(h));
}

// A quiet vertex that failed (Plan::quiet): the row again from its first
// vertex (its record, index and p) in the full body, with the registers as
// at a vertex's start. The vertices before it write the same records again.
// Returns the jump to the full body's entry, to be placed.
size_t EmitRowRestart(Emitter* m) {
  CodeBuffer* c = &m->code;
  m->restart = c->at;
  MovByteImm(c, kRestarted, 1);
  Test32(c, kR15);
  const size_t first = JccShort(c, kEqual);
  const size_t back = c->at;
  AddImm8(c, kR13, -int8_t{3 * sizeof(int32_t)});
  if (m->keepSurface) AddImm8(c, kR14, -int8_t{sizeof(SurfacePoint)});
  AddImm8(c, kR15, -1, false);
  c->PatchRel(Jcc(c, kNotEqual), back);
  c->LandShort(first);
  FldTbyte(c, kFrameFirstP);
  Fstp(c, m->plan->count + 1);  // p, in place
  return Jmp(c);                // to the full body's entry
}

// The vertex a routine failed in, left out (TranslateRun's leaveOut): from
// a routine's failure, with the register stack empty and every slot as the
// run left it, the registers of a vertex's start again; from a square root
// of a negative value, with those registers as they are; then the record
// from x, y and z as the run left them, the point likewise but not
// defined, and the next vertex of the row in the full body, or the row's
// end.
void EmitHole(Emitter* m) {
  CodeBuffer* c = &m->code;
  for (size_t jump : m->holeJumps) c->Land(jump);
  if (!m->holeJumps.empty()) EmitReloadVertexState(m);
  for (size_t jump : m->holeEndJumps) c->Land(jump);
  m->copies = 0;
  for (int axis = 0; axis < 3; ++axis) EmitFixedPoint(m, axis);
  if (m->keepSurface) {
    MovByteImm(c, {kR14, offsetof(SurfacePoint, defined)}, 0);
    AddImm8(c, kR14, sizeof(SurfacePoint));
  }
  AddImm8(c, kR13, 3 * sizeof(int32_t));
  AddImm8(c, kR15, 1, false);
  CmpDword(c, kR15, kCount);
  c->PatchRel(Jcc(c, kBelow), m->fullStart);
  EmitRowEnd(m, 0);
}

}  // namespace qurve::native
