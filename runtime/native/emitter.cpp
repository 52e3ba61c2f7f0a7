// The last step of the native translation: machine code for each
// instruction cell, after the analysis and the register plan.
//
// One call runs the per-vertex part for every vertex of a row (or part of
// one): rbx holds the slot anchor (the executor's arena), r12 the value
// stack's base, r13 the record of the vertex, r15 its index in the row. q
// and p stay at the bottom of the x87 register stack for the whole call (p
// advanced in place by the walk's step at each vertex), the cached slots
// above them, the value stack on top; below q, the step and the row values
// that have a register.
//
// When no vertex can see another's slots, the cells are emitted twice: a
// quiet body for every vertex of a row but the last, which writes a slot
// only where something of the same vertex reads it from memory, and the full
// body for the last (plan.h, Plan::quiet).
#include "runtime/native_code.h"

#if defined(__x86_64__)

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/fpu.h"
#include "runtime/native/encoder.h"
#include "runtime/native/plan.h"
#include "runtime/operators.h"
#include "runtime/status.h"

namespace qurve {

namespace native {
namespace {

// Machine code per cell is far below this (a helper call with a full spill
// and reload is about 130 bytes).
constexpr size_t kMaxBytesPerCell = 256;

// Jump targets whose copies a forward jump fixed and that are not emitted
// yet, at most (the nesting of `if`s ahead); beyond, a jump takes none.
constexpr int kMaxArrivals = 32;

static_assert(sizeof(std::atomic<bool>) == 1, "a cancellation request is read as one byte");

// ---------------------------------------------------------------------------
// The interpreter's arithmetic on the value stack in memory, for the
// primitives the translation does not do in registers: the same Op routine,
// the same checks, the same error codes.

using Helper = int (*)(uint8_t* sp, bool friendly);

template <int (*Op)(long double&, long double, bool)>
int BinaryHelper(uint8_t* sp, bool friendly) {
  long double b = fpu::Fld80(sp - kEntry), a = fpu::Fld80(sp - 2 * kEntry);
  if (int e = Op(a, b, friendly); e != kOk) return e;
  fpu::Fstp80(sp - 2 * kEntry, a);
  return kOk;
}

template <int (*Op)(long double&, bool)>
int UnaryHelper(uint8_t* sp, bool friendly) {
  long double v = fpu::Fld80(sp - kEntry);
  if (int e = Op(v, friendly); e != kOk) return e;
  fpu::Fstp80(sp - kEntry, v);
  return kOk;
}

#define QURVE_HELPER_kBinary(name) BinaryHelper<Op##name>
#define QURVE_HELPER_kUnary(name) UnaryHelper<Op##name>
#define QURVE_HELPER_kControl(name) nullptr
#define QURVE_HELPER_kSlotOperand(name) nullptr
#define QURVE_HELPER_kTargetOperand(name) nullptr
#define QURVE_HELPER(name, kind, ...) QURVE_HELPER_##kind(name),
const Helper kHelpers[kPrimitiveCount] = {nullptr, QURVE_PRIMITIVES(QURVE_HELPER)};
#undef QURVE_HELPER

// ---------------------------------------------------------------------------
// Layout: a data page (or more) and the code after it. The data: the
// constant 128 (a float, exact), the constant pool, the slots the pool took
// and a copy of the program's cells (what RefreshNativeRun compares); it stays
// writable, so that the pool can take new values without a new translation.
// The code: the common exit, then the entry.
constexpr size_t kScale = 0;
constexpr size_t kPool = 16;
constexpr size_t kPage = 4096;

// A slot whose value the pool took: 1 + the pool index of its value and of
// its reciprocal (0: none).
struct PooledSlot {
  SlotRef ref;
  uint32_t value;
  uint32_t reciprocal;
};

struct Layout {
  size_t pooled;  // PooledSlot records
  size_t cells;   // the copy of the program
  size_t code;    // the common exit, on the first page of code
  size_t entry;   // after room for the exit
};

Layout MakeLayout(uint32_t poolCount, uint32_t cells) {
  Layout l;
  l.pooled = kPool + 8 * size_t{poolCount};
  l.cells = l.pooled + sizeof(PooledSlot) * poolCount;
  l.code = (l.cells + sizeof(Cell) * cells + kPage - 1) & ~(kPage - 1);
  l.entry = l.code + 48;
  return l;
}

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
Mem RowRecord(int axis) { return {kRsp, 24 + 4 * axis}; }
// The row's y as a double for the full-precision surface, when it is the
// same for the whole row (RowRecordAxis): in the eight bytes the entry
// reserves between rbx and the four registers it saves after it.
constexpr Mem kRowY{kRsp, kFrameSize + 32};
constexpr Mem kFrameStep{kRsp, 36};
Mem RowValue(int h) { return {kRsp, 48 + 16 * h}; }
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
  std::vector<size_t> holeJumps;
  // The jumps of square roots of negative values, left out in registers
  // (the value stack and the copies popped): the vertex's start registers.
  std::vector<size_t> holeEndJumps;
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

Mem SlotMem(SlotRef slot) { return {kRbx, slot}; }

// Whether the body emitted must have the slot's value in memory before the
// instruction at pos: the full body always.
bool Wanted(const Emitter& m, uint32_t pos, SlotRef slot) {
  return !m.quiet || LiveAt(*m.plan, *m.s, pos, slot);
}
Mem StackMem(int index) { return {kR12, kEntry * index}; }

void JumpToEpilogue(Emitter* m) { m->code.PatchRel(Jmp(&m->code), m->epilogue); }

void Drop(Emitter* m, int n) {
  for (int i = 0; i < n; ++i) Fstp(&m->code, 0);
}

// A slot onto the register stack: fld tbyte, or fld qword from the pool.
void LoadSlot(Emitter* m, SlotRef slot) {
  if (uint32_t k = FindSlot(m->s, slot)->pool; k > 0)
    FldQwordRip(&m->code, kPool + 8 * (k - 1));
  else
    FldTbyte(&m->code, SlotMem(slot));
}
void StoreSlot(Emitter* m, SlotRef slot) { FstpTbyte(&m->code, SlotMem(slot)); }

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

// The registers below q: the row values that have one, then the step.
int BelowQ(const Plan& plan) { return plan.hoistRegisters + plan.stepRegister; }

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

// Empties the register stack (d values, the copies, the cached slots to
// their homes, p and q) and returns status with depth d.
// In the full body of a row with quiet vertices before this one (r15 > 0)
// that has not started again yet: to the row's start again, in full, with
// the registers as at a vertex's start (the slots lack the quiet vertices'
// stores). `restore` puts them back first.
template <class Restore>
void EmitRestartAfterQuiet(Emitter* m, Restore restore) {
  CodeBuffer* c = &m->code;
  Test32(c, kR15);
  const size_t first = Jcc(c, kEqual);
  CmpByte(c, kRestarted, 0);
  const size_t again = Jcc(c, kNotEqual);
  restore();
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
  if (m->plan->quiet) EmitRestartAfterQuiet(m, [] {});
  EmitWriteBack(m);
  EmitReturn(m, d, status);
}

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
    return FsubQwordRip(c, kPool + 8 * (k - 1));
  LoadSlot(m, MiddleSlot(axis));
  Fsubp(c);
}

void EmitFixedPointOf(Emitter* m, int axis, Mem to) {
  EmitLessMiddle(m, axis, -1);
  FmulDwordRip(&m->code, kScale);
  FistpDword(&m->code, to);
}

int CopyIndex(const Emitter& m, Cell slot);
int FreeRegisters(const Emitter& m, int copies);
void RemoveCopy(Emitter* m, int j, uint32_t pos);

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

void DropCopies(Emitter* m, uint32_t pos);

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

void EmitRowValues(Emitter* m);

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
  MovAbs(c, kRax, reinterpret_cast<uint64_t>(kHelpers[prim]));
  CallRax(c);
  CmpEax(c, kOk);
  const size_t ok = Jcc(c, kEqual);
  if (m->quiet) {
    EmitReloadVertexState(m);  // and the row again in full
    c->PatchRel(Jmp(c), m->restart);
  } else {
    if (plan.quiet) EmitRestartAfterQuiet(m, [m] { EmitReloadVertexState(m); });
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

bool IsRelation(Cell c) { return c >= kPrimLt && c <= kPrimNe; }

// Compares the two operands and pops both; returns the condition of the
// flags that holds exactly when the relation does. FUCOMIP compares st(0)
// with st(1): with b on top, "above" is b > a. Equality and its negation
// want two flags, combined in al (whose flags then tell).
Cond EmitRelationFlags(CodeBuffer* c, Cell prim) {
  if (prim == kPrimGt || prim == kPrimLe) Fxch(c);  // compare a with b instead
  Fucomip(c, 1);
  Fstp(c, 0);
  switch (prim) {
    case kPrimLt:
    case kPrimGt:
      return kAbove;
    case kPrimLe:
    case kPrimGe:
      return kBelowEqual;  // also unordered
    case kPrimEq:          // equal and ordered
      SetAl(c, kEqual);
      SetCl(c, kNoParity);
      AndAlCl(c);
      return kNotEqual;
    default:  // not equal or unordered
      SetAl(c, kNotEqual);
      SetCl(c, kParity);
      OrAlCl(c);
      return kNotEqual;
  }
}

// The truth test of the conditional jumps: false only for all ten bytes zero,
// which FXAM reports as class zero (C3) with the sign (C1) clear. Returns
// the condition that holds for a true value.
Cond EmitTruth(CodeBuffer* c) {
  Fxam(c);
  FnstswAx(c);
  AndAh(c, 0x47);
  CmpAh(c, 0x40);
  Fstp(c, 0);
  return kNotEqual;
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

// Every copy goes, with the value stack empty, before the instruction at pos
// (or the jump target pos). A dirty one reaches its slot when something
// after pos reads it there.
void DropCopies(Emitter* m, uint32_t pos) {
  for (int j = 0; j < m->copies; ++j) {
    if (m->copy[j].dirty && Wanted(*m, pos, m->copy[j].slot))
      StoreSlot(m, m->copy[j].slot);
    else
      Fstp(&m->code, 0);
  }
  m->copies = 0;
}

int CopyIndex(const Emitter& m, Cell slot) {
  for (int j = 0; j < m.copies; ++j)
    if (m.copy[j].slot == static_cast<SlotRef>(slot)) return j;
  return -1;
}

// A load: p and q, the cached slots and the copies are register copies.
// The register that holds the slot's value with d values on the value
// stack: p and q, the cached slots, the copies, and an x or y the run never
// stores (still p or q); else -1.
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

void EmitOperandOperation(Emitter* m, Cell slot, Cell op, int d) {
  CodeBuffer* c = &m->code;
  if (const int r = SlotRegister(*m, slot, d); r >= 0) {
    if (op == kPrimAdd) return FaddSt(c, r);
    return op == kPrimSub ? FsubSt(c, r) : FmulSt(c, r);
  }
  const size_t at = kPool + 8 * (FindSlot(m->s, static_cast<SlotRef>(slot))->pool - 1);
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

// Whether the drop right after the instruction at pos (taking `cells`) is
// emitted with it.
bool DropsAfter(const Emitter& m, uint32_t pos, uint32_t cells) {
  const CellInfo& next = m.s->info[pos + cells];
  return m.cells[pos + cells] == kPrimDrop && next.role == kInstruction && !next.jumpTarget;
}

// A load of a pooled power of two that only a division (no jump target in
// between) consumes, where the load cannot overflow.
bool FusesDivision(const Emitter& m, uint32_t pos, int d) {
  if (int64_t{kEntry} * d >= m.room || m.cells[pos + 2] != kPrimDiv) return false;
  const CellInfo& div = m.s->info[pos + 2];
  if (div.role != kInstruction || div.jumpTarget) return false;
  return FindSlot(m.s, static_cast<SlotRef>(m.cells[pos + 1]))->reciprocal > 0;
}

// A relation whose value only the conditional jump after it consumes.
bool FusesJump(const Emitter& m, uint32_t pos) {
  const Cell next = m.cells[pos + 1];
  const CellInfo& jump = m.s->info[pos + 1];
  return (next == kPrimJumpIfTrue || next == kPrimJumpIfFalse) && jump.role == kInstruction &&
         !jump.jumpTarget;
}

// The arithmetic done in registers: the same x87 instruction the
// interpreter's Op routine executes.
void EmitInlineArithmetic(CodeBuffer* c, Cell prim) {
  switch (prim) {
    case kPrimAdd:
      return Faddp(c);  // st(1) = a + b
    case kPrimSub:
      return Fsubp(c);  // st(1) = a - b
    case kPrimMul:
      return Fmulp(c);
    case kPrimNeg:
      return Fchs(c);
    case kPrimAbs:
      return Fabs(c);
    case kPrimSin:
      return Fsin(c);
    case kPrimCos:
      return Fcos(c);
    case kPrimAtan:  // atan(v / 1)
      Fld1(c);
      return Fpatan(c);
    case kPrimFrac:  // v - frndint(v)
      Fld(c, 0);
      Frndint(c);
      return Fsubp(c);
    default:
      return;
  }
}

// The jump taken when the divisor on top may be zero, with no register
// besides: FST of it as a double into the frame (p's place, free but around
// routine calls), and the bits under the sign. A zero stays a zero; a value
// too small for a double becomes one too and takes the way of a zero, where
// the interpreter's routine decides exactly. The status flags FST may raise
// are masked and read by nothing.
size_t EmitZeroDivisorTest(CodeBuffer* c) {
  FstQword(c, kFrameP);
  MovQwordFrom(c, kRax, kFrameP);
  ShlImm8(c, kRax, 1);
  return Jcc(c, kEqual);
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
        m, prim, d, [c] { return EmitZeroDivisorTest(c); }, [c] { Fdivp(c); });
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

// ---------------------------------------------------------------------------
// Register copies of stored slots. A slot that is not cached is written to
// memory at each store, and a load soon after waits for that ten-byte store
// (the processor does not forward it). Where statements end with an empty
// value stack, `store s; drop` keeps the value in a register instead of
// dropping it, and later loads of s copy that register. The copies sit
// between the value stack and the cached slots; they go (popped, their slots
// written where still read there) at a statement's start when no path of
// the vertex loads the slot again before storing it, or when the statement
// needs their registers. Exits and routine calls pop them too; after a
// routine call they are loaded again.
//
// Copies go along forward jumps, so that a value stored on both sides of an
// `if` and read after it stays in a register. The first jump emitted to a
// target fixes the copies the target starts with (s->arrival); every later
// jump to it, and the code falling into it, brings its own copies into that
// order first (a conditional jump on its own path only). A loop's head, the
// target of a backward jump, starts without copies, as does the first cell
// of the per-vertex part. Copies exist only where the straight-line code they
// are in ends with an empty value stack, so that they lie on top there.

// Walks the instructions of the straight-line code from `from` (no further
// than the next jump target, up to and with a jump or exit), calling
// visit(pos) until it returns false. Returns the depth the code ends with (0
// at an exit; after a jump, what the jump leaves; at a jump target, its
// depth), or -1 when visit stopped the walk.
template <class Visit>
int WalkStraight(const Emitter& m, uint32_t from, Visit visit) {
  for (uint32_t pos = from; pos <= m.last; ++pos) {
    const CellInfo& info = m.s->info[pos];
    if (info.role != kInstruction) continue;
    if (info.jumpTarget && pos != from) return info.depth;
    if (!visit(pos)) return -1;
    const Cell c = m.cells[pos];
    if (c == kEndCell || (c == kPrimLoad && info.successors == 0)) return 0;
    if (kPrimitiveInfo[c].kind == kTargetOperand) return info.depth - kPrimitiveInfo[c].needs;
  }
  return 0;
}

// Whether a load in the straight-line code from `from` wants the slot; the
// end's conversion wants x, y and z.
bool LoadedLater(const Emitter& m, uint32_t from, SlotRef slot) {
  const bool output = OutputIndex(static_cast<Cell>(slot)) >= 0;
  return WalkStraight(m, from, [&m, slot, output](uint32_t pos) {
           if (m.cells[pos] == kEndCell) return !output;
           return m.cells[pos] != kPrimLoad || static_cast<SlotRef>(m.cells[pos + 1]) != slot;
         }) < 0;
}

// Whether a copy of the slot is still wanted before the instruction at pos:
// some path of the vertex loads the slot before storing it again (the end's
// conversion loads x, y and z). For a slot without liveness, whether the
// straight-line code loads it.
bool CopyWanted(const Emitter& m, uint32_t pos, SlotRef slot) {
  if (IsTrackedSlot(*m.plan, slot)) return LiveAt(*m.plan, *m.s, pos, slot);
  return LoadedLater(m, pos, slot);
}

// Whether the straight-line code from pos ends with an empty value stack
// (or with an exit).
bool EndsEmpty(const Emitter& m, uint32_t pos) {
  return WalkStraight(m, pos, [](uint32_t) { return true; }) == 0;
}

// The registers the statement from `from` (at depth 0) takes for its values
// and temporaries, up to where the value stack is empty again, with the
// copies as they are (an operand in a copy's register takes none).
int StatementNeed(const Emitter& m, uint32_t from) {
  if (m.cells[from] == kEndCell) return 2;  // the conversion: a value and its middle
  int need = 0;
  uint32_t fused = UINT32_MAX;  // an operation done by the load before it
  WalkStraight(m, from, [&m, from, &need, &fused](uint32_t pos) {
    const CellInfo& info = m.s->info[pos];
    if (pos != from && info.depth == 0) return false;
    if (pos == fused) return true;
    if (m.cells[pos] == kPrimLoad &&
        (FusesDivision(m, pos, info.depth) || FusesOperand(m, pos, info.depth))) {
      fused = pos + 2;  // an operation on the top value in place
      need = std::max<int>(need, info.depth);
    } else if (m.cells[pos] == kPrimStore &&
               (CachedIndex(*m.plan, m.cells[pos + 1]) >= 0 || DropsAfter(m, pos, 2))) {
      // FST ST(i), or a store with its drop (a store that starts a copy
      // makes sure of its own temporary)
      need = std::max<int>(need, info.depth);
    } else {
      need = std::max(need, info.depth + kPrimitiveInfo[m.cells[pos]].scratch);
    }
    return true;
  });
  return need;
}

int FreeRegisters(const Emitter& m, int copies) {
  return kRegisters - kInputs - BelowQ(*m.plan) - m.plan->count - copies;
}

// Pops copy j with the value stack empty, before the instruction at pos:
// FSTP ST(j) moves copy 0 into its register. A dirty copy that something
// after pos reads from its slot goes there instead (FXCH ST(j) and FSTP of
// the ten bytes, which leave the other copies as FSTP ST(j) does).
void RemoveCopy(Emitter* m, int j, uint32_t pos) {
  if (m->copy[j].dirty && Wanted(*m, pos, m->copy[j].slot)) {
    if (j > 0) Fxch(&m->code, j);  // the same moves: copy 0 ends in register j - 1
    StoreSlot(m, m->copy[j].slot);
  } else {
    Fstp(&m->code, j);
  }
  Emitter::Copy* c = m->copy;
  const Emitter::Copy top = c[0];
  for (int i = 0; i + 1 < m->copies; ++i) c[i] = c[i + 1];
  if (j > 0) c[j - 1] = top;
  --m->copies;
}

// Whether the statement from `from` (at depth 0) loads the slot; the end's
// conversion loads x, y and z.
bool StatementLoads(const Emitter& m, uint32_t from, SlotRef slot) {
  if (m.cells[from] == kEndCell) return OutputIndex(static_cast<Cell>(slot)) >= 0;
  bool loads = false;
  WalkStraight(m, from, [&m, from, slot, &loads](uint32_t pos) {
    if (pos != from && m.s->info[pos].depth == 0) return false;
    loads |= m.cells[pos] == kPrimLoad && static_cast<SlotRef>(m.cells[pos + 1]) == slot;
    return true;
  });
  return loads;
}

// Before the instruction at pos, at a statement's start: the copies no later
// load wants go, then, while the statement needs their registers, the oldest
// it does not load itself (its slot written, read back later, when the
// store is long done), else the oldest.
void SettleCopies(Emitter* m, uint32_t pos) {
  if (m->copies == 0 || m->s->info[pos].depth != 0) return;
  for (int j = m->copies - 1; j >= 0; --j)
    if (!CopyWanted(*m, pos, m->copy[j].slot)) RemoveCopy(m, j, pos);
  // (Without a copy that it loads, a statement may need one register more.)
  while (m->copies > 0 && FreeRegisters(*m, m->copies) < StatementNeed(*m, pos)) {
    int j = m->copies - 1;
    while (j >= 0 && StatementLoads(*m, pos, m->copy[j].slot)) --j;
    RemoveCopy(m, j >= 0 ? j : m->copies - 1, pos);
  }
}

// Whether `store slot; drop` at pos, depth d, keeps the value as a copy: the
// statement ends there, the straight-line code ends with an empty value stack,
// a later load in it wants the slot, and the next statement leaves a
// register for it.
bool StartsCopy(const Emitter& m, uint32_t pos, int d) {
  const Cell slot = m.cells[pos + 1];
  const CellInfo& drop = m.s->info[pos + 2];
  if (d != 1 || m.cells[pos + 2] != kPrimDrop || drop.role != kInstruction || drop.jumpTarget)
    return false;
  if (CachedIndex(*m.plan, slot) >= 0 || CopyIndex(m, slot) >= 0 || InputIndex(slot) >= 0 ||
      FindSlot(m.s, static_cast<SlotRef>(slot))->overlaps)
    return false;
  if (WalkStraight(m, pos + 2, [](uint32_t) { return true; }) != 0) return false;
  if (!CopyWanted(m, pos + 3, static_cast<SlotRef>(slot))) return false;
  // Writing the slot as well takes a temporary above the value.
  const bool writes = !m.quiet || !IsTrackedSlot(*m.plan, static_cast<SlotRef>(slot));
  if (writes && FreeRegisters(m, m.copies) < 2) return false;
  const uint32_t next = pos + 3;
  const bool statement =
      next <= m.last && m.s->info[next].role == kInstruction && !m.s->info[next].jumpTarget;
  if (!statement) return true;
  // The other copies the next statement does not load can make room there.
  int live = 1;
  for (int j = 0; j < m.copies; ++j) live += StatementLoads(m, next, m.copy[j].slot);
  return FreeRegisters(m, live) >= StatementNeed(m, next);
}

// s->arrival of a jump target: no jump to it emitted yet, none of the copies,
// or 2 + the entry of m->arrivals.
constexpr uint8_t kNoArrival = 0;
constexpr uint8_t kArriveEmpty = 1;

// Before a body: the head of every loop and the first cell of the
// per-vertex part start without copies (jumps to them come from code emitted
// later, or from the vertex's start).
void MarkArrivals(Emitter* m) {
  std::memset(m->s->arrival, kNoArrival, m->last + 1);
  m->arrivalsInUse = 0;
  m->s->arrival[m->start] = kArriveEmpty;
  for (uint32_t pos = 0; pos <= m->last; ++pos) {
    const Cell c = m->cells[pos];
    if (m->s->info[pos].role == kInstruction && c != kEndCell &&
        kPrimitiveInfo[c].kind == kTargetOperand && m->cells[pos + 1] <= pos)
      m->s->arrival[m->cells[pos + 1]] = kArriveEmpty;
  }
}

Emitter::CopySet CurrentCopies(const Emitter& m) {
  Emitter::CopySet set{m.copies, {}};
  std::copy(m.copy, m.copy + m.copies, set.copy);
  return set;
}

void SetCopies(Emitter* m, const Emitter::CopySet& set) {
  m->copies = set.count;
  std::copy(set.copy, set.copy + set.count, m->copy);
}

Emitter::CopySet ArrivalCopies(const Emitter& m, uint8_t arrival) {
  return arrival >= 2 ? m.arrivals[arrival - 2] : Emitter::CopySet{};
}

// Whether the current copies are those `to` lists, in the same registers,
// none dirty where `to` has its slot written.
bool Fits(const Emitter& m, const Emitter::CopySet& to) {
  if (m.copies != to.count) return false;
  for (int j = 0; j < m.copies; ++j)
    if (m.copy[j].slot != to.copy[j].slot || (m.copy[j].dirty && !to.copy[j].dirty)) return false;
  return true;
}

// With the value stack empty, makes the current copies those of `to`, for
// the jump target at pos: the copies it does not list go; the ones it lists
// that are missing are loaded from their slots, which hold them (where a
// path from pos still loads the slot, the last store before pos wrote it or
// kept it as a copy); FXCH puts them in its order; and one that `to` has as
// written reaches its slot.
void ConvertCopies(Emitter* m, uint32_t pos, const Emitter::CopySet& to) {
  const auto listed = [&to](SlotRef slot) {
    return std::any_of(to.copy, to.copy + to.count,
                       [slot](const Emitter::Copy& c) { return c.slot == slot; });
  };
  for (int j = m->copies - 1; j >= 0; --j)
    if (!listed(m->copy[j].slot)) RemoveCopy(m, j, pos);
  for (int i = to.count - 1; i >= 0; --i) {
    if (CopyIndex(*m, to.copy[i].slot) >= 0) continue;
    LoadSlot(m, to.copy[i].slot);
    std::copy_backward(m->copy, m->copy + m->copies, m->copy + m->copies + 1);
    m->copy[0] = {to.copy[i].slot, false};
    ++m->copies;
  }
  for (int i = to.count - 1; i > 0; --i) {
    if (m->copy[i].slot == to.copy[i].slot) continue;
    if (const int k = CopyIndex(*m, to.copy[i].slot); k > 0) {
      Fxch(&m->code, k);
      std::swap(m->copy[0], m->copy[k]);
    }
    Fxch(&m->code, i);
    std::swap(m->copy[0], m->copy[i]);
  }
  for (int i = 0; i < to.count; ++i) {
    if (!m->copy[i].dirty || to.copy[i].dirty) continue;
    if (Wanted(*m, pos, m->copy[i].slot)) {
      Fld(&m->code, i);
      StoreSlot(m, m->copy[i].slot);
    }
    m->copy[i].dirty = false;
  }
}

// The copies a forward jump to target takes there (s->arrival): the first
// jump fixes them as the current ones, or none when the code from the target
// does not end with an empty value stack or no entry is free (then the
// copies go here, before the jump's test).
uint8_t FixArrival(Emitter* m, uint32_t target) {
  uint8_t& arrival = m->s->arrival[target];
  if (arrival != kNoArrival) return arrival;
  const int k = std::countr_one(m->arrivalsInUse);
  if (m->copies == 0 || k >= kMaxArrivals || !EndsEmpty(*m, target)) {
    DropCopies(m, m->at);
    return arrival = kArriveEmpty;
  }
  m->arrivalsInUse |= 1u << k;
  m->arrivals[k] = CurrentCopies(*m);
  return arrival = static_cast<uint8_t>(2 + k);
}

// Where control reaches the jump target at pos: with the copies every jump
// to it brings; the code before, falling into it, converts its own first.
void Arrive(Emitter* m, uint32_t pos) {
  const uint8_t arrival = m->s->arrival[pos];
  if (arrival == kNoArrival) return;  // only the code before reaches it
  const Emitter::CopySet to = ArrivalCopies(*m, arrival);
  if (m->open && !Fits(*m, to)) ConvertCopies(m, pos, to);
  SetCopies(m, to);
  if (arrival >= 2) m->arrivalsInUse &= ~(1u << (arrival - 2));
}

void EmitJump(Emitter* m, uint32_t target, bool backward, int d) {
  if (backward) {
    DropCopies(m, m->at);
    EmitCancellationCheck(m, d);
  } else {
    const Emitter::CopySet to = ArrivalCopies(*m, FixArrival(m, target));
    if (!Fits(*m, to)) ConvertCopies(m, target, to);
  }
  m->ToCell(Jmp(&m->code), target);
}

// Jumps when the condition `holds` of the flags does (whenTrue) or does not;
// d values remain, and the code goes on at `next` otherwise. Copies go along
// both ways when the code that follows each way ends with an empty value
// stack. What comes between the test and the jump leaves the flags alone.
void EmitConditionalJump(Emitter* m, Cond holds, bool whenTrue, uint32_t target, bool backward,
                         int d, uint32_t next) {
  CodeBuffer* c = &m->code;
  const Cond jump = whenTrue ? holds : Inverse(holds);
  if (backward || !EndsEmpty(*m, next)) DropCopies(m, m->at);
  if (backward) {
    const size_t skip = Jcc(c, Inverse(jump));
    EmitJump(m, target, true, d);
    return c->Land(skip);
  }
  const Emitter::CopySet to = ArrivalCopies(*m, FixArrival(m, target));
  if (Fits(*m, to)) return m->ToCell(Jcc(c, jump), target);
  const size_t stay = Jcc(c, Inverse(jump));
  const Emitter::CopySet here = CurrentCopies(*m);
  ConvertCopies(m, target, to);
  m->ToCell(Jmp(c), target);
  SetCopies(m, here);
  c->Land(stay);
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
        FmulQwordRip(c, kPool + 8 * (k - 1));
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
        // The quiet body writes the slot when the copy goes, if still read
        // there then.
        const bool later = m->quiet && IsTrackedSlot(*m->plan, static_cast<SlotRef>(operand));
        if (later) {
          ++m->storesLeftOut;
        } else {
          Fld(c, 0);
          StoreSlot(m, static_cast<SlotRef>(operand));
        }
        for (int j = m->copies; j > 0; --j) m->copy[j] = m->copy[j - 1];
        m->copy[0] = {static_cast<SlotRef>(operand), later};
        ++m->copies;
        if (!m->quiet) ++m->copiedStores;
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
        FmulQwordRip(c, kPool + 8 * (FindSlot(m->s, divisor)->reciprocal - 1));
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
      fails[(*failCount)++] = {EmitZeroDivisorTest(c), *rel};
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

// A hoisted expression in a vertex: the row's value, from its register or
// the frame; `hidden` values of the stack are not in registers (see
// EmitUpdate).
void EmitHoistedUse(Emitter* m, int h, int hidden = 0) {
  const Hoist& hoist = m->plan->hoists.at[h];
  const int d = m->s->info[hoist.first].depth - hidden;
  if (h < m->plan->hoistRegisters)
    Fld(&m->code, d + m->copies + m->plan->count + kInputs + h);
  else
    FldTbyte(&m->code, RowValue(h));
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

// The data page: the scale, the pool and the cells (the slots the pool took
// follow the code, WritePooledSlots).
void EmitData(Emitter* m, const Executor& e, const Layout& layout, uint32_t cells) {
  CodeBuffer* c = &m->code;
  const float scale = 128.0f;
  uint32_t scaleBits;
  std::memcpy(&scaleBits, &scale, 4);
  c->U32(scaleBits);
  c->PadTo(kPool);
  for (uint32_t k = 0; k < m->plan->poolCount; ++k) c->U64(m->s->pool[k]);
  c->PadTo(layout.cells);
  for (uint32_t k = 0; k < cells; ++k) c->U32(e.code[k]);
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
    std::memcpy(m->code.base + layout.pooled + count++ * sizeof p, &p, sizeof p);
  }
  return count;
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

// The full body runs a row's last vertex (and any vertex without a quiet
// body), the quiet body the others.
bool Emit(Emitter* m, const Executor& e, uint32_t last, uint32_t* pooledSlots) {
  CodeBuffer* c = &m->code;
  const Layout layout = MakeLayout(m->plan->poolCount, last + 1);
  EmitData(m, e, layout, last + 1);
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

// Analysis, plan and code, with the scratch tables of this translation.
bool Translate(const Executor& executor, bool checkCancellation, bool keepSurface, bool leaveOut,
               Scratch* s, NativeRun* run) {
  const uint32_t start =
      executor.mainLabel == kNoMainLabel ? 0 : static_cast<uint32_t>(executor.mainLabel);
  Analysis a;
  if (!Analyse(executor, start, s, &a)) return false;
  Plan plan;
  PlanRegisters(executor, a, s, &plan);
  const Layout layout = MakeLayout(plan.poolCount, a.last + 1);
  const size_t bodies = plan.quiet ? 2 : 1;
  const size_t size = kPage + layout.code + bodies * size_t{a.last + 1} * kMaxBytesPerCell +
                      (leaveOut ? kMaxBytesPerCell * 4 : 0);
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  Emitter m{{static_cast<uint8_t*>(memory), size},
            s,
            executor.code,
            executor.stackLimit - executor.stackBase,
            &plan,
            a.last,
            checkCancellation ? executor.cancel : nullptr,
            executor.friendly,
            layout.code};
  m.start = start;
  m.keepSurface = keepSurface;
  m.leaveOut = leaveOut;
  uint32_t pooledSlots = 0;
  if (!Emit(&m, executor, a.last, &pooledSlots) ||
      mprotect(static_cast<uint8_t*>(memory) + layout.code, size - layout.code,
               PROT_READ | PROT_EXEC) != 0) {
    munmap(memory, size);
    return false;
  }
  run->memory = memory;
  run->size = size;
  run->entry = reinterpret_cast<NativeEntry>(static_cast<uint8_t*>(memory) + layout.entry);
  run->cachedSlots = plan.count;
  run->hoisted = plan.hoists.count;
  run->copiedStores = m.copiedStores;
  run->storesLeftOut = m.storesLeftOut;
  run->boundTo = executor;
  run->boundTo.stackTop = nullptr;
  run->checksCancellation = checkCancellation;
  run->keepsSurface = keepSurface;
  run->leavesOut = leaveOut;
  run->cells = a.last + 1;
  run->pooledSlots = pooledSlots;
  run->poolCount = plan.poolCount;
  return true;
}

bool SameBinding(const Executor& a, const Executor& b) {
  return a.code == b.code && a.mainLabel == b.mainLabel && a.stackBase == b.stackBase &&
         a.stackLimit == b.stackLimit && a.arena == b.arena && a.friendly == b.friendly &&
         a.cancel == b.cancel;
}

// The cells a translation read, against the program now. A shorter program
// may end before them; the cells after its end are still inside the arena's
// executable buffer or the fences after it, which AddressSanitizer guards
// for the interpreter's sake only.
__attribute__((no_sanitize("address"))) bool SameCells(const Cell* copy, const Cell* code,
                                                       uint32_t cells) {
  for (uint32_t k = 0; k < cells; ++k)
    if (copy[k] != code[k]) return false;
  return true;
}

PooledSlot PooledSlotAt(const NativeRun& run, uint32_t k) {
  PooledSlot p;
  const uint8_t* data = static_cast<const uint8_t*>(run.memory);
  std::memcpy(&p, data + MakeLayout(run.poolCount, run.cells).pooled + k * sizeof p, sizeof p);
  return p;
}

// The pool's double of the slot's value now, and its reciprocal where a
// division uses it; false when the value no longer has the form the code was
// made for.
bool PoolValue(const PooledSlot& p, const SlotArena* arena, uint64_t* bits, uint64_t* reciprocal) {
  return ExactInDouble(*SlotAt(arena, p.ref), bits) &&
         (p.reciprocal == 0 || ReciprocalOfPowerOfTwo(*bits, reciprocal));
}

}  // namespace
}  // namespace native

bool TranslateRun(const Executor& executor, NativeRun* run, bool checkCancellation,
                  TranslatorTables* tables, bool keepSurface, bool leaveOut) {
  *run = NativeRun{};
  TranslatorTables own;
  native::Scratch* scratch = native::ScratchFor(tables, &own);
  if (!scratch) return false;
  return native::Translate(executor, checkCancellation, keepSurface, leaveOut, scratch, run);
}

bool RefreshNativeRun(NativeRun* run, const Executor& executor, bool checkCancellation,
                      bool keepSurface, bool leaveOut) {
  if (!run->memory || !native::SameBinding(run->boundTo, executor) ||
      run->checksCancellation != checkCancellation || run->keepsSurface != keepSurface ||
      run->leavesOut != leaveOut)
    return false;
  uint8_t* data = static_cast<uint8_t*>(run->memory);
  const native::Layout layout = native::MakeLayout(run->poolCount, run->cells);
  if (!native::SameCells(reinterpret_cast<const Cell*>(data + layout.cells), executor.code,
                         run->cells))
    return false;
  // Checked whole before anything is written, so that a refusal leaves the
  // run as it was.
  uint64_t bits, reciprocal;
  for (uint32_t k = 0; k < run->pooledSlots; ++k)
    if (!native::PoolValue(native::PooledSlotAt(*run, k), executor.arena, &bits, &reciprocal))
      return false;
  uint64_t* pool = reinterpret_cast<uint64_t*>(data + native::kPool);
  for (uint32_t k = 0; k < run->pooledSlots; ++k) {
    const native::PooledSlot p = native::PooledSlotAt(*run, k);
    native::PoolValue(p, executor.arena, &bits, &reciprocal);
    pool[p.value - 1] = bits;
    if (p.reciprocal > 0) pool[p.reciprocal - 1] = reciprocal;
  }
  return true;
}

void ReleaseNativeRun(NativeRun* run) {
  if (run->memory) munmap(run->memory, run->size);
  *run = NativeRun{};
}

}  // namespace qurve

#else  // the machine code is x86-64: elsewhere every run is interpreted

namespace qurve {
bool TranslateRun(const Executor&, NativeRun*, bool, TranslatorTables*, bool, bool) {
  return false;
}
bool RefreshNativeRun(NativeRun*, const Executor&, bool, bool, bool) { return false; }
void ReleaseNativeRun(NativeRun* run) { *run = NativeRun{}; }
}  // namespace qurve

#endif
