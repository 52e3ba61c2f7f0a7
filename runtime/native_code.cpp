#include "runtime/native_code.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "compiler/errors.h"
#include "runtime/fpu.h"
#include "runtime/operators.h"
#include "runtime/run_block.h"
#include "runtime/slots.h"

#if defined(__x86_64__)
#include <sys/mman.h>
#endif

namespace qurve {

#if !defined(__x86_64__)

bool TranslateRun(const Executor&, NativeRun*, bool) { return false; }
void ReleaseNativeRun(NativeRun* run) { *run = NativeRun{}; }

#else

namespace {

constexpr uint32_t kMaxCells = kRunBufferMax / sizeof(Cell);
// The eight x87 registers hold, from the bottom, q and p (which no
// per-vertex part can assign), up to five stack values, and one temporary of
// store, atan, frac, the comparisons or the zero test.
constexpr int kMaxDepth = 5;
constexpr int kInputs = 2;
// Machine code per cell is far below this (a helper call with a full spill
// and reload is about 130 bytes).
constexpr size_t kMaxBytesPerCell = 256;
constexpr int kEntry = 10;

static_assert(sizeof(std::atomic<bool>) == 1, "cancelEvaluation is read as one byte");

// ---------------------------------------------------------------------------
// The interpreter's arithmetic on the value stack in memory, for the
// primitives the translation does not do in registers: the same Op routine,
// the same checks, the same error codes.

inline long double Fetch(const uint8_t* p) { return fpu::Fld80(p); }
inline void Put(uint8_t* p, long double v) { fpu::Fstp80(p, v); }

using Helper = int (*)(uint8_t* sp);

template <int (*Op)(long double&, long double)>
int BinaryHelper(uint8_t* sp) {
  long double b = Fetch(sp - kEntry), a = Fetch(sp - 2 * kEntry);
  if (int e = Op(a, b); e != kOk) return e;
  Put(sp - 2 * kEntry, a);
  return kOk;
}

template <int (*Op)(long double&)>
int UnaryHelper(uint8_t* sp) {
  long double v = Fetch(sp - kEntry);
  if (int e = Op(v); e != kOk) return e;
  Put(sp - kEntry, v);
  return kOk;
}

#define QURVE_HELPER_kBinary(name) BinaryHelper<Op##name>
#define QURVE_HELPER_kUnary(name) UnaryHelper<Op##name>
#define QURVE_HELPER_kControl(name) nullptr
#define QURVE_HELPER_kSlotOperand(name) nullptr
#define QURVE_HELPER_kTargetOperand(name) nullptr
#define QURVE_HELPER(name, kind, listing) QURVE_HELPER_##kind(name),
const Helper kHelpers[kPrimitiveCount] = {nullptr, QURVE_PRIMITIVES(QURVE_HELPER)};
#undef QURVE_HELPER

// ---------------------------------------------------------------------------
// What the analysis learns about each cell.

enum Role : uint8_t { kUnseen, kInstruction, kOperand };

struct CellInfo {
  Role role;
  bool jumpTarget;
  int8_t depth;        // values on the stack before the instruction
  uint8_t successors;  // instructions that can follow (none after an exit)
  uint32_t next[2];
};

// Up to four slots live in registers for a whole run, between the value
// stack and p and q; an exit needs the other two registers to convert the
// vertex.
constexpr int kMaxCached = 4;
constexpr int kRegisters = 8;
constexpr uint32_t kHashSize = 1u << 15;  // above twice the operand cells of any program

// Every slot the run names, by open addressing on its SlotRef.
struct SlotUse {
  SlotRef ref;
  bool used;
  bool stored;    // some store of the run writes it
  bool overlaps;  // shares bytes with another slot or the value stack: never cached
  uint64_t score;
  uint32_t pool;  // 1 + its index in the constant pool, or 0
  uint32_t reciprocal;  // for a power of two: 1 + the pool index of its reciprocal, or 0
};

// One translation at a time (evaluations are never concurrent), so the
// tables are static: nothing is allocated but the code itself.
struct Translation {
  CellInfo info[kMaxCells];
  uint32_t work[kMaxCells];
  uint32_t offset[kMaxCells];  // machine code offset of each instruction
  int32_t loops[kMaxCells + 1];  // backward jumps whose range holds the cell
  uint8_t assigned[kMaxCells];  // cached slots stored on every path to the cell
  bool seen[kMaxCells];
  bool queued[kMaxCells];  // on the work list (at most once, so it never overflows)
  struct Fixup {
    uint32_t at;      // rel32 field
    uint32_t target;  // cell
  } fixups[2 * kMaxCells];
  SlotUse slots[kHashSize];
  SlotRef sorted[kHashSize];
  uint64_t pool[kHashSize];  // the bits of the doubles of the constant pool
};
Translation t;

struct Analysis {
  const Cell* code;
  bool storesInput = false;  // a store to p or q: then p and q are not constant
  int64_t room;  // stackLimit - stackBase: a load needs 10 x depth below it
  uint32_t pending = 0, last = 0;
  int peak = 0;  // registers the value stack takes at most, temporaries included
  bool ok = true;
};

void Reach(Analysis* a, uint32_t from, uint32_t pos, int depth) {
  if (pos >= kMaxCells || depth > kMaxDepth) {
    a->ok = false;
    return;
  }
  if (from < kMaxCells) {
    CellInfo& f = t.info[from];
    f.next[f.successors++] = pos;
  }
  CellInfo& c = t.info[pos];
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
  t.work[a->pending++] = pos;
  if (pos > a->last) a->last = pos;
}

bool TakeOperand(uint32_t pos) {
  if (pos >= kMaxCells || t.info[pos].role == kInstruction) return false;
  t.info[pos].role = kOperand;
  return true;
}

// The slot of p (0) or q (1), or -1.
int InputIndex(Cell slot) {
  if (static_cast<SlotRef>(slot) == RefOfSlot(&formulaVariables.p)) return 0;
  if (static_cast<SlotRef>(slot) == RefOfSlot(&formulaVariables.q)) return 1;
  return -1;
}
bool IsInput(Cell slot) { return InputIndex(slot) >= 0; }

void MarkTarget(uint32_t pos) {
  if (pos < kMaxCells) t.info[pos].jumpTarget = true;
}

// Registers an instruction takes above the values beneath it: a push, or
// the temporary of store, atan, frac and the divisor test.
int Temporaries(Cell c) {
  return c == kPrimLoad || c == kPrimStore || c == kPrimAtan || c == kPrimFrac || c == kPrimDiv;
}

// Follows every path from the start and fixes the depth of every reachable
// cell; fails on anything the compiler never emits (unknown cells, a cell
// that is both instruction and operand, a pop from an empty stack, paths that
// meet at different depths) and on stacks deeper than the registers.
void Follow(Analysis* a, uint32_t pos) {
  Cell c = a->code[pos];
  int d = t.info[pos].depth;
  if (c >= kPrimitiveCount) {
    a->ok = false;
    return;
  }
  if (OperandCells(c) && !TakeOperand(pos + 1)) {
    a->ok = false;
    return;
  }
  const PrimitiveKind kind = kPrimitiveInfo[c].kind;
  int needs = (c == kPrimStore || c == kPrimDrop || c == kPrimJumpIfTrue ||
               c == kPrimJumpIfFalse || kind == kUnary) ? 1 : kind == kBinary ? 2 : 0;
  if (d < needs) {
    a->ok = false;
    return;
  }
  if (d + Temporaries(c) > a->peak) a->peak = d + Temporaries(c);
  switch (c) {
    case kEndCell: return;
    case kPrimLoad:
      if (int64_t{kEntry} * d < a->room) Reach(a, pos, pos + 2, d + 1);  // else: overflow here
      return;
    case kPrimStore:
      if (IsInput(a->code[pos + 1])) a->storesInput = true;
      return Reach(a, pos, pos + 2, d);
    case kPrimDrop: return Reach(a, pos, pos + 1, d - 1);
    case kPrimJump:
      MarkTarget(a->code[pos + 1]);
      return Reach(a, pos, a->code[pos + 1], d);
    case kPrimJumpIfTrue:
    case kPrimJumpIfFalse:
      MarkTarget(a->code[pos + 1]);
      Reach(a, pos, a->code[pos + 1], d - 1);
      return Reach(a, pos, pos + 2, d - 1);
    default: return Reach(a, pos, pos + 1, kind == kBinary ? d - 1 : d);
  }
}

bool Analyse(const Executor& e, uint32_t start, Analysis* a) {
  std::memset(t.info, 0, sizeof t.info);
  a->code = e.code;
  a->room = e.stackLimit - e.stackBase;
  Reach(a, UINT32_MAX, start, 0);
  while (a->ok && a->pending > 0) Follow(a, t.work[--a->pending]);
  return a->ok && !a->storesInput;
}

// ---------------------------------------------------------------------------
// Which slots live in registers.
//
// A slot stored by the run is cached in an x87 register for the whole run:
// its loads and stores become register copies (exact, like FLD and FSTP of
// the ten-byte format), and it is written back to its slot at every exit and
// before every call of an interpreter routine, so the slot holds the
// interpreter's bits whenever anything else can look at it. A slot that
// some path reads (or leaves) before storing it is loaded at the start of
// the run; one that every path stores first starts as a placeholder.

struct Plan {
  int count = 0;
  SlotRef slot[kMaxCached];
  uint8_t fromMemory = 0;  // cached slots that start as their slot's value
  bool outputStored[3] = {false, false, false};  // x, y, z stored by the run
  // p, q, x, y and z live only in registers (and, for x, y and z when stored
  // but not cached, in their slots) and reach their slots at error exits and
  // at an end asked to write them. Only when none of the five shares bytes
  // with another slot: else a load of that slot could see their memory.
  bool privateFixed = false;
  uint32_t poolCount = 0;
};

SlotRef OutputSlot(int axis) { return RefOfSlot(&formulaVariables.x + axis); }
SlotRef MiddleSlot(int axis) { return RefOfSlot(&formulaVariables.xmid + axis); }
SlotRef InputSlot(int input) { return RefOfSlot(&formulaVariables.p + input); }

// The axis of x (0), y (1) or z (2), or -1.
int OutputIndex(Cell slot) {
  for (int axis = 0; axis < 3; ++axis)
    if (static_cast<SlotRef>(slot) == OutputSlot(axis)) return axis;
  return -1;
}
bool IsFixed(SlotRef slot) {
  return InputIndex(static_cast<Cell>(slot)) >= 0 || OutputIndex(static_cast<Cell>(slot)) >= 0;
}

SlotUse* FindSlot(SlotRef ref) {
  uint32_t h = (static_cast<uint32_t>(ref) * 2654435761u) >> 17;
  while (t.slots[h].used && t.slots[h].ref != ref) h = (h + 1) & (kHashSize - 1);
  SlotUse* s = &t.slots[h];
  if (!s->used) *s = SlotUse{ref, true, false, false, 0, 0, 0};
  return s;
}

bool IsInstruction(uint32_t pos) { return t.info[pos].role == kInstruction; }

// Cells inside a loop count 16 times per enclosing loop.
void WeighLoops(const Cell* code, uint32_t last) {
  std::memset(t.loops, 0, sizeof(int32_t) * (last + 2));
  for (uint32_t pos = 0; pos <= last; ++pos) {
    if (!IsInstruction(pos) || kPrimitiveInfo[code[pos]].kind != kTargetOperand) continue;
    if (code[pos + 1] > pos) continue;
    ++t.loops[code[pos + 1]];
    --t.loops[pos + 1];
  }
  for (uint32_t pos = 1; pos <= last; ++pos) t.loops[pos] += t.loops[pos - 1];
}

// Collects the slots of every load and store with their weights, and marks
// the ones that overlap another slot, the value stack or its scratch bytes.
uint32_t CollectSlots(const Executor& e, uint32_t last) {
  std::memset(t.slots, 0, sizeof t.slots);
  WeighLoops(e.code, last);
  for (uint32_t pos = 0; pos <= last; ++pos) {
    Cell c = e.code[pos];
    if (!IsInstruction(pos) || (c != kPrimLoad && c != kPrimStore)) continue;
    SlotUse* s = FindSlot(static_cast<SlotRef>(e.code[pos + 1]));
    s->stored |= c == kPrimStore;
    s->score += uint64_t{1} << (4 * std::min(t.loops[pos], 5));
  }
  for (int axis = 0; axis < 3; ++axis) {
    FindSlot(OutputSlot(axis));
    FindSlot(MiddleSlot(axis));
  }
  FindSlot(RefOfSlot(&formulaVariables.p));
  FindSlot(RefOfSlot(&formulaVariables.q));
  uint32_t n = 0;
  for (const SlotUse& s : t.slots)
    if (s.used) t.sorted[n++] = s.ref;
  std::sort(t.sorted, t.sorted + n);
  for (uint32_t i = 0; i + 1 < n; ++i)
    if (int64_t{t.sorted[i + 1]} - t.sorted[i] < kEntry)
      FindSlot(t.sorted[i])->overlaps = FindSlot(t.sorted[i + 1])->overlaps = true;
  const int64_t low = RefOfSlot(e.stackBase) - 16, high = RefOfSlot(e.stackLimit) + 12;
  for (SlotUse& s : t.slots)
    if (s.used && s.ref + int64_t{kEntry} > low && s.ref < high) s.overlaps = true;
  return n;
}

int CachedIndex(const Plan& plan, Cell slot) {
  for (int k = 0; k < plan.count; ++k)
    if (plan.slot[k] == static_cast<SlotRef>(slot)) return k;
  return -1;
}
uint8_t CachedBit(const Plan& plan, Cell slot) {
  int k = CachedIndex(plan, slot);
  return k < 0 ? 0 : uint8_t(1u << k);
}

// The best-scoring stored slots, as many as the registers leave room for.
void ChooseCached(int room, Plan* plan) {
  while (plan->count < std::min(room, kMaxCached)) {
    SlotUse* best = nullptr;
    for (SlotUse& s : t.slots)
      if (s.used && s.stored && !s.overlaps && (!best || s.score > best->score)) best = &s;
    if (!best) return;
    plan->slot[plan->count++] = best->ref;
    best->stored = false;  // taken
  }
}

// Primitives that may call an interpreter routine (the rare ones, and the
// checked slow paths of division and square root).
bool CallsRoutine(Cell c) {
  const PrimitiveKind kind = kPrimitiveInfo[c].kind;
  if (kind != kUnary && kind != kBinary) return false;
  if (c >= kPrimLt && c <= kPrimNe) return false;
  return !(c == kPrimAdd || c == kPrimSub || c == kPrimMul || c == kPrimNeg || c == kPrimAbs ||
           c == kPrimSin || c == kPrimCos || c == kPrimAtan || c == kPrimFrac);
}

// Where every cached slot is written back (or spilled): exits, calls,
// backward jumps (cancellation).
bool WritesBackAll(const Cell* code, uint32_t pos) {
  Cell c = code[pos];
  if (c == kEndCell || (c == kPrimLoad && t.info[pos].successors == 0)) return true;
  if (kPrimitiveInfo[c].kind == kTargetOperand && code[pos + 1] <= pos) return true;
  return CallsRoutine(c);
}

// Definite assignment over the cached slots: a slot that some path reads or
// writes back before any store starts from its slot's value.
void FindMemoryStarts(const Cell* code, uint32_t start, Plan* plan) {
  const uint8_t all = uint8_t((1u << plan->count) - 1);
  std::memset(t.seen, 0, sizeof t.seen);
  std::memset(t.queued, 0, sizeof t.queued);
  uint32_t pending = 0;
  t.seen[start] = t.queued[start] = true;
  t.assigned[start] = 0;
  t.work[pending++] = start;
  while (pending > 0) {
    uint32_t pos = t.work[--pending];
    t.queued[pos] = false;
    uint8_t in = t.assigned[pos];
    Cell c = code[pos];
    if (WritesBackAll(code, pos)) plan->fromMemory |= uint8_t(~in & all);
    if (c == kPrimLoad) plan->fromMemory |= uint8_t(CachedBit(*plan, code[pos + 1]) & ~in);
    uint8_t out = in | (c == kPrimStore ? CachedBit(*plan, code[pos + 1]) : 0);
    for (int i = 0; i < t.info[pos].successors; ++i) {
      uint32_t next = t.info[pos].next[i];
      if (t.seen[next] && (t.assigned[next] & out) == t.assigned[next]) continue;
      t.assigned[next] = t.seen[next] ? uint8_t(t.assigned[next] & out) : out;
      t.seen[next] = true;
      if (!t.queued[next]) t.work[pending++] = next;
      t.queued[next] = true;
    }
  }
}

// Whether FLD of the double `bits` gives exactly the ten bytes v: a finite
// value or an infinity whose round trip through double changes no bit, and
// not a subnormal double (whose load would raise the denormal flag).
bool ExactInDouble(const Real80& v, uint64_t* bits) {
  const long double x = ToLongDouble(v);
  if (std::isnan(x)) return false;
  const double d = static_cast<double>(x);
  if (d != 0 && std::fabs(d) < DBL_MIN) return false;
  if (!SameBits(FromLongDouble(static_cast<long double>(d)), v)) return false;
  std::memcpy(bits, &d, sizeof d);
  return true;
}

// A division by a power of two is the multiplication by its reciprocal: both
// are the same real number rounded once in the same mode and precision, so
// the bits are the same for every dividend (signed zeros, infinities,
// not-a-numbers, results rounded into the denormal range), and the divisor,
// not zero, needs no check. Only when both are normal doubles.
bool ReciprocalOfPowerOfTwo(uint64_t bits, uint64_t* reciprocal) {
  double d, r;
  std::memcpy(&d, &bits, sizeof d);
  int exponent;
  if (d == 0 || !std::isfinite(d) || std::fabs(std::frexp(d, &exponent)) != 0.5) return false;
  r = 1.0 / d;
  if (!std::isnormal(r) || r * d != 1.0) return false;
  std::memcpy(reciprocal, &r, sizeof r);
  return true;
}

// A slot the run never stores, sharing bytes with nothing, keeps during the
// runs the value it has now (the walk writes only the fixed slots, never
// taken here): when that value is exact as a double, its loads become
// 64-bit loads from the constant pool, a single micro-op where the ten-byte
// load is microcoded.
void FillPool(Plan* plan) {
  for (SlotUse& s : t.slots) {
    // (ChooseCached clears `stored` of the slots it takes.)
    if (!s.used || s.stored || s.overlaps || IsFixed(s.ref)) continue;
    if (CachedIndex(*plan, static_cast<Cell>(s.ref)) >= 0) continue;
    if (!ExactInDouble(*SlotAt(s.ref), &t.pool[plan->poolCount])) continue;
    s.pool = ++plan->poolCount;
    if (ReciprocalOfPowerOfTwo(t.pool[s.pool - 1], &t.pool[plan->poolCount]))
      s.reciprocal = ++plan->poolCount;
  }
}

void PlanRegisters(const Executor& e, uint32_t start, const Analysis& a, Plan* plan) {
  CollectSlots(e, a.last);
  plan->privateFixed = true;
  for (int axis = 0; axis < 3; ++axis) {
    plan->outputStored[axis] = FindSlot(OutputSlot(axis))->stored;
    if (FindSlot(OutputSlot(axis))->overlaps) plan->privateFixed = false;
  }
  for (int input = 0; input < kInputs; ++input)
    if (FindSlot(InputSlot(input))->overlaps) plan->privateFixed = false;
  ChooseCached(kRegisters - kInputs - a.peak, plan);
  FindMemoryStarts(e.code, start, plan);
  FillPool(plan);
}

// ---------------------------------------------------------------------------
// The machine code writer.

struct Emitter {
  uint8_t* base;
  size_t size;
  size_t at = 0;
  uint32_t fixups = 0;
  bool full = false;
  bool checkCancellation;

  void Byte(uint8_t b) {
    if (at < size)
      base[at++] = b;
    else
      full = true;
  }
  void Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Byte(b);
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void PadTo(size_t offset) {
    while (at < offset) Byte(0xCC);  // int3
  }
  // A rel32 field to be filled by Land (within the code) or by a fixup.
  size_t Hole() {
    size_t h = at;
    U32(0);
    return h;
  }
  void Land(size_t hole) { PatchRel(hole, at); }
  void PatchRel(size_t hole, size_t to) {
    if (hole + 4 > size) return;
    uint32_t rel = static_cast<uint32_t>(static_cast<int64_t>(to) - static_cast<int64_t>(hole + 4));
    std::memcpy(base + hole, &rel, 4);
  }
  void JumpToCell(std::initializer_list<uint8_t> opcode, uint32_t cell) {
    Bytes(opcode);
    t.fixups[fixups++] = {static_cast<uint32_t>(Hole()), cell};
  }
};

struct Program {
  const Cell* code;
  int64_t room;
  const Plan* plan;
};

// The code starts with the constant 128 (a float, exact), then the common
// exit, the constant pool and the entry.
constexpr size_t kScale = 0;
constexpr size_t kEpilogue = 16;
constexpr size_t kPool = 32;
size_t EntryOffset(const Plan& plan) { return (kPool + 8 * size_t{plan.poolCount} + 15) & ~size_t{15}; }

// Pops what the entry pushed and returns the result in rax (status in the
// low half, stack depth in the high half).
void EmitEpilogue(Emitter* m) {
  m->Bytes({0x48, 0x83, 0xC4, 0x20});              // add rsp, 32
  m->Bytes({0x41, 0x5D, 0x41, 0x5C, 0x5B, 0xC3});  // pop r13; pop r12; pop rbx; ret
}

void JumpToEpilogue(Emitter* m) {
  m->Byte(0xE9);
  m->PatchRel(m->Hole(), kEpilogue);
}

void Fld(Emitter* m, int i) { m->Bytes({0xD9, uint8_t(0xC0 + i)}); }  // fld st(i)
void Pop(Emitter* m, int n) {
  for (int i = 0; i < n; ++i) m->Bytes({0xDD, 0xD8});  // fstp st(0)
}
void SlotAccess(Emitter* m, uint8_t modrm, SlotRef slot) {  // [rbx + slot]
  m->Bytes({0xDB, modrm});
  m->U32(static_cast<uint32_t>(slot));
}
// fldt [rbx + slot], or fld qword from the constant pool.
void LoadSlot(Emitter* m, SlotRef slot) {
  if (uint32_t k = FindSlot(slot)->pool; k > 0) {
    m->Bytes({0xDD, 0x05});  // fld qword [rip + entry]
    m->U32(static_cast<uint32_t>(int64_t(kPool + 8 * (k - 1)) - int64_t(m->at + 4)));
    return;
  }
  SlotAccess(m, 0xAB, slot);
}
void StoreSlot(Emitter* m, SlotRef slot) { SlotAccess(m, 0xBB, slot); }  // fstpt

// With p or q (input 0 or 1) on top: writes it to its slot, popping it, and
// first to x or y too when the run never stores that one (it still holds p or
// q). Then z likewise, as +0, after the second input.
void EmitInputToSlots(Emitter* m, const Plan& plan, int input) {
  if (!plan.outputStored[input]) {
    Fld(m, 0);
    StoreSlot(m, OutputSlot(input));
  }
  StoreSlot(m, InputSlot(input));
  if (input + 1 == kInputs && !plan.outputStored[2]) {
    m->Bytes({0xD9, 0xEE});  // fldz
    StoreSlot(m, OutputSlot(2));
  }
}

// With the value stack popped: each cached slot to its home, then p and q
// off the registers. With private fixed slots, `fixed` says whether p, q, x,
// y and z are written too (an x, y or z the run never stores still holds
// its start: p, q or +0); else cached ones among them are dropped.
void EmitWriteBack(Emitter* m, const Plan& plan, bool fixed = true) {
  for (int k = 0; k < plan.count; ++k) {
    if (plan.privateFixed && !fixed && IsFixed(plan.slot[k]))
      Pop(m, 1);
    else
      StoreSlot(m, plan.slot[k]);
  }
  if (!plan.privateFixed || !fixed) return Pop(m, kInputs);
  for (int input = 0; input < kInputs; ++input) EmitInputToSlots(m, plan, input);
}

void EmitReturn(Emitter* m, int d, int status) {
  m->Bytes({0x48, 0xB8});  // movabs rax, result
  m->U64((uint64_t(uint32_t(d)) << 32) | uint32_t(status));
  JumpToEpilogue(m);
}

// Empties the register stack (d values, the cached slots to their homes, p
// and q) and returns status with depth d.
void EmitExit(Emitter* m, const Program& p, int d, int status) {
  Pop(m, d);
  EmitWriteBack(m, *p.plan);
  EmitReturn(m, d, status);
}

// floor((v - mid) x 128) of one axis into out[axis] (r13), with the value
// and the middle taken from registers where they are, else from their slots.
// An output the run never stores still holds its start: p, q or +0.
void EmitFixedPoint(Emitter* m, const Plan& plan, int axis) {
  const int cached = CachedIndex(plan, static_cast<Cell>(OutputSlot(axis)));
  if (cached >= 0) {
    Fld(m, cached);
  } else if (plan.outputStored[axis]) {
    LoadSlot(m, OutputSlot(axis));
  } else if (axis < 2) {
    Fld(m, plan.count + axis);
  } else {
    m->Bytes({0xD9, 0xEE});  // fldz
  }
  const int mid = CachedIndex(plan, static_cast<Cell>(MiddleSlot(axis)));
  if (mid >= 0)
    Fld(m, mid + 1);
  else
    LoadSlot(m, MiddleSlot(axis));
  m->Bytes({0xDE, 0xE9, 0xD8, 0x0D});  // fsubp; fmul dword [rip + scale]
  m->U32(static_cast<uint32_t>(int64_t(kScale) - int64_t(m->at + 4)));
  m->Bytes({0x41, 0xDB, 0x5D, uint8_t(4 * axis)});  // fistp dword [r13 + 4 axis]
}

// The frame byte that holds the entry's writeFixed.
constexpr uint8_t kWriteFixedAt = 28;

// The end of a run: the vertex, then the exit; with private fixed slots, the
// fixed slots are written only when the caller asked for them.
void EmitEnd(Emitter* m, const Program& p, int d) {
  Pop(m, d);
  for (int axis = 0; axis < 3; ++axis) EmitFixedPoint(m, *p.plan, axis);
  if (p.plan->privateFixed) {
    m->Bytes({0x80, 0x7C, 0x24, kWriteFixedAt, 0x00, 0x0F, 0x84});  // cmp byte [rsp+28], 0; je quiet
    size_t quiet = m->Hole();
    EmitWriteBack(m, *p.plan, true);
    EmitReturn(m, d, kOk);
    m->Land(quiet);
    EmitWriteBack(m, *p.plan, false);
  } else {
    EmitWriteBack(m, *p.plan);
  }
  EmitReturn(m, d, kOk);
}

// rbx holds the slot anchor (runArena), r12 the value stack's base, r13 the
// vertex out. p and q stay at the bottom of the register stack for the whole
// run, the cached slots above them. The entry does the walk's slot writes:
// p and x from p, q and y from q, z = +0.
void EmitPrologue(Emitter* m, const Executor& e, const Plan& plan) {
  m->Bytes({0x53, 0x41, 0x54, 0x41, 0x55});  // push rbx; push r12; push r13 (rsp 16-aligned)
  m->Bytes({0x48, 0x83, 0xEC, 0x20});        // sub rsp, 32: p and q around helper calls
  m->Bytes({0x88, 0x4C, 0x24, kWriteFixedAt});  // mov [rsp+28], cl: writeFixed
  m->Bytes({0x49, 0x89, 0xD5});              // mov r13, rdx
  m->Bytes({0xDB, 0x2E, 0xDB, 0x2F});        // fldt [rsi] (q); fldt [rdi] (p)
  m->Bytes({0x48, 0xBB});                    // movabs rbx, runArena
  m->U64(reinterpret_cast<uint64_t>(runArena));
  m->Bytes({0x49, 0xBC});  // movabs r12, stackBase
  m->U64(reinterpret_cast<uint64_t>(e.stackBase));
  const SlotRef starts[] = {RefOfSlot(&formulaVariables.p), RefOfSlot(&formulaVariables.q),
                            OutputSlot(0), OutputSlot(1), OutputSlot(2)};
  for (int i = 0; i < 5; ++i) {
    if (CachedIndex(plan, static_cast<Cell>(starts[i])) >= 0) continue;
    // Private p and q are never in memory during the run, nor an output the
    // run never stores (its loads take p, q or +0).
    if (plan.privateFixed && (i < 2 || !plan.outputStored[i - 2])) continue;
    if (i == 4)
      m->Bytes({0xD9, 0xEE});  // fldz
    else
      Fld(m, i % 2);
    StoreSlot(m, starts[i]);
  }
  for (int k = plan.count - 1; k >= 0; --k) {
    const int above = plan.count - 1 - k;  // cached slots pushed so far
    const SlotRef s = plan.slot[k];
    if (s == OutputSlot(0) || s == OutputSlot(1))
      Fld(m, above + (s == OutputSlot(1)));
    else if (s == OutputSlot(2) || !(plan.fromMemory & (1u << k)))
      m->Bytes({0xD9, 0xEE});  // fldz: +0, or a placeholder every path stores first
    else
      LoadSlot(m, s);
  }
}

// A failed routine: with everything spilled (p and q in the frame), the
// private fixed slots that are not in memory yet are written.
void EmitFixedFromFrame(Emitter* m, const Plan& plan) {
  for (int input = 0; input < kInputs; ++input) {
    if (input == 0)
      m->Bytes({0xDB, 0x2C, 0x24});  // fldt [rsp] (p)
    else
      m->Bytes({0xDB, 0x6C, 0x24, 0x10});  // fldt [rsp+16] (q)
    EmitInputToSlots(m, plan, input);
  }
}

void StackEntry(Emitter* m, uint8_t modrm, int index) {  // [r12 + 10 x index]
  m->Bytes({0x41, 0xDB, modrm, 0x24});
  m->U32(static_cast<uint32_t>(kEntry * index));
}

// A primitive done by the interpreter's routine: the d register values go to
// the value stack in memory and the cached slots to their homes (the call
// needs an empty register stack), the routine works there, and the values
// come back. A failure returns its code with the interpreter's stack depth, d.
void EmitHelperCall(Emitter* m, const Program& p, Cell prim, int d) {
  const Plan& plan = *p.plan;
  for (int i = d - 1; i >= 0; --i) StackEntry(m, 0xBC, i);  // fstpt [r12 + 10i]
  for (int k = 0; k < plan.count; ++k) StoreSlot(m, plan.slot[k]);
  m->Bytes({0xDB, 0x3C, 0x24, 0xDB, 0x7C, 0x24, 0x10});  // fstpt [rsp] (p); fstpt [rsp+16] (q)
  m->Bytes({0x49, 0x8D, 0xBC, 0x24});                     // lea rdi, [r12 + 10d]
  m->U32(static_cast<uint32_t>(kEntry * d));
  m->Bytes({0x48, 0xB8});  // movabs rax, helper
  m->U64(reinterpret_cast<uint64_t>(kHelpers[prim]));
  m->Bytes({0xFF, 0xD0});              // call rax
  m->Bytes({0x83, 0xF8, 0xFF});        // cmp eax, kOk
  m->Bytes({0x0F, 0x84});              // je ok
  size_t ok = m->Hole();
  if (plan.privateFixed) EmitFixedFromFrame(m, plan);
  m->Bytes({0x89, 0xC0, 0x48, 0xBA});  // mov eax, eax; movabs rdx, depth << 32
  m->U64(uint64_t(uint32_t(d)) << 32);
  m->Bytes({0x48, 0x09, 0xD0});  // or rax, rdx
  JumpToEpilogue(m);
  m->Land(ok);
  int after = kPrimitiveInfo[prim].kind == kBinary ? d - 1 : d;
  m->Bytes({0xDB, 0x6C, 0x24, 0x10, 0xDB, 0x2C, 0x24});  // fldt [rsp+16] (q); fldt [rsp] (p)
  for (int k = plan.count - 1; k >= 0; --k) LoadSlot(m, plan.slot[k]);
  for (int i = 0; i < after; ++i) StackEntry(m, 0xAC, i);  // fldt [r12 + 10i]
}

// A fast path in registers guarded by a test whose failure (condition code
// jcc) takes the interpreter's routine, which makes the checks.
template <class Guard, class Fast>
void EmitGuarded(Emitter* m, const Program& p, Cell prim, int d, Guard guard, uint8_t jccSlow,
                 Fast fast) {
  guard();
  m->Bytes({0x0F, jccSlow});
  size_t slow = m->Hole();
  fast();
  m->Byte(0xE9);
  size_t done = m->Hole();
  m->Land(slow);
  EmitHelperCall(m, p, prim, d);
  m->Land(done);
}

// Leaves the two operands' relation in al (1 holds, 0 not) and pops both.
// FUCOMIP compares st(0) with st(1): with b on top, "above" is b > a.
void EmitRelation(Emitter* m, Cell prim) {
  bool swap = prim == kPrimGt || prim == kPrimLe;  // compare a with b instead
  if (swap) m->Bytes({0xD9, 0xC9});                // fxch
  m->Bytes({0xDF, 0xE9, 0xDD, 0xD8});              // fucomip st, st(1); fstp st(0)
  switch (prim) {
    case kPrimLt:
    case kPrimGt: return m->Bytes({0x0F, 0x97, 0xC0});  // seta al
    case kPrimLe:
    case kPrimGe: return m->Bytes({0x0F, 0x96, 0xC0});  // setbe al: also unordered
    case kPrimEq: return m->Bytes({0x0F, 0x94, 0xC0, 0x0F, 0x9B, 0xC1, 0x20, 0xC8});  // ZF and not PF
    default: return m->Bytes({0x0F, 0x95, 0xC0, 0x0F, 0x9A, 0xC1, 0x08, 0xC8});      // !ZF or PF
  }
}

bool IsRelation(Cell c) { return c >= kPrimLt && c <= kPrimNe; }

// The truth test of the conditional jumps: false only for all ten bytes zero,
// which FXAM reports as class zero (C3) with the sign (C1) clear. al = truth.
void EmitTruth(Emitter* m) {
  m->Bytes({0xD9, 0xE5, 0xDF, 0xE0});  // fxam; fnstsw ax
  m->Bytes({0x80, 0xE4, 0x47, 0x80, 0xFC, 0x40, 0x0F, 0x95, 0xC0});  // and ah,47h; cmp ah,40h; setne al
  m->Bytes({0xDD, 0xD8});                                            // fstp st(0)
}

// Every loop closes with a jump to an earlier cell; that is where a
// cancellation request is noticed.
void EmitCancellationCheck(Emitter* m, const Program& p, int d) {
  if (!m->checkCancellation) return;
  m->Bytes({0x48, 0xB8});  // movabs rax, &cancelEvaluation
  m->U64(reinterpret_cast<uint64_t>(&cancelEvaluation));
  m->Bytes({0x80, 0x38, 0x00, 0x0F, 0x84});  // cmp byte [rax], 0; je on
  size_t on = m->Hole();
  EmitExit(m, p, d, kEvaluationCancelled);
  m->Land(on);
}

void EmitJump(Emitter* m, const Program& p, uint32_t target, bool backward, int d) {
  if (backward) EmitCancellationCheck(m, p, d);
  m->JumpToCell({0xE9}, target);
}

// Jumps when al is non-zero (whenTrue) or zero; d values remain.
void EmitConditionalJump(Emitter* m, const Program& p, bool whenTrue, uint32_t target,
                         bool backward, int d) {
  m->Bytes({0x84, 0xC0});  // test al, al
  if (!backward) return m->JumpToCell({0x0F, uint8_t(whenTrue ? 0x85 : 0x84)}, target);
  m->Bytes({0x0F, uint8_t(whenTrue ? 0x84 : 0x85)});
  size_t skip = m->Hole();
  EmitJump(m, p, target, true, d);
  m->Land(skip);
}

// A load: p and q and the cached slots are register copies.
void EmitLoad(Emitter* m, const Program& p, Cell slot, int d) {
  const int count = p.plan->count;
  if (int64_t{kEntry} * d >= p.room) {
    EmitExit(m, p, d, kStackOverflow);
  } else if (int input = InputIndex(slot); input >= 0) {
    Fld(m, d + count + input);
  } else if (int k = CachedIndex(*p.plan, slot); k >= 0) {
    Fld(m, d + k);
  } else if (int axis = OutputIndex(slot);
             p.plan->privateFixed && axis >= 0 && !p.plan->outputStored[axis]) {
    if (axis < 2)
      Fld(m, d + count + axis);  // never stored: still p or q
    else
      m->Bytes({0xD9, 0xEE});  // fldz: still +0
  } else {
    LoadSlot(m, static_cast<SlotRef>(slot));
  }
}

void EmitStore(Emitter* m, const Program& p, Cell slot, int d) {
  if (int k = CachedIndex(*p.plan, slot); k >= 0) {
    m->Bytes({0xDD, uint8_t(0xD0 + d + k)});  // fst st(d + k)
  } else {
    Fld(m, 0);
    StoreSlot(m, static_cast<SlotRef>(slot));
  }
}

// A load of a pooled power of two that only a division (no jump target in
// between) consumes, where the load cannot overflow.
bool FusesDivision(const Program& p, uint32_t pos, int d) {
  if (int64_t{kEntry} * d >= p.room || p.code[pos + 2] != kPrimDiv) return false;
  if (!IsInstruction(pos + 2) || t.info[pos + 2].jumpTarget) return false;
  return FindSlot(static_cast<SlotRef>(p.code[pos + 1]))->reciprocal > 0;
}

uint32_t EmitDivisionByPowerOfTwo(Emitter* m, Cell slot) {
  const uint32_t k = FindSlot(static_cast<SlotRef>(slot))->reciprocal;
  m->Bytes({0xDC, 0x0D});  // fmul qword [rip + reciprocal]
  m->U32(static_cast<uint32_t>(int64_t(kPool + 8 * (k - 1)) - int64_t(m->at + 4)));
  return 3;
}

// One instruction at pos, depth d; returns the cells it took (2 when a
// relation and the conditional jump after it were fused, 3 for a division
// by a power of two).
uint32_t EmitInstruction(Emitter* m, const Program& p, uint32_t pos, int d) {
  const Cell c = p.code[pos];
  const uint32_t operand = OperandCells(c) ? p.code[pos + 1] : 0;
  switch (c) {
    case kEndCell: EmitEnd(m, p, d); return 1;
    case kPrimLoad:
      if (FusesDivision(p, pos, d)) return EmitDivisionByPowerOfTwo(m, operand);
      EmitLoad(m, p, operand, d);
      return 2;
    case kPrimStore: EmitStore(m, p, operand, d); return 2;
    case kPrimDrop: Pop(m, 1); return 1;
    case kPrimNop: return 1;
    case kPrimJump: EmitJump(m, p, operand, operand <= pos, d); return 2;
    case kPrimJumpIfTrue:
    case kPrimJumpIfFalse:
      EmitTruth(m);
      EmitConditionalJump(m, p, c == kPrimJumpIfTrue, operand, operand <= pos, d - 1);
      return 2;
    default: break;
  }
  if (IsRelation(c)) {
    EmitRelation(m, c);
    const Cell next = p.code[pos + 1];
    const bool fuse = (next == kPrimJumpIfTrue || next == kPrimJumpIfFalse) &&
                      t.info[pos + 1].role == kInstruction && !t.info[pos + 1].jumpTarget;
    if (fuse) {
      uint32_t target = p.code[pos + 2];
      EmitConditionalJump(m, p, next == kPrimJumpIfTrue, target, target <= pos + 1, d - 2);
      return 3;
    }
    // 1.0 or +0 from al: fldz; fld1; test al, al; fcmove st, st(1); fstp st(1)
    m->Bytes({0xD9, 0xEE, 0xD9, 0xE8, 0x84, 0xC0, 0xDA, 0xC9, 0xDD, 0xD9});
    return 1;
  }
  switch (c) {
    case kPrimAdd: m->Bytes({0xDE, 0xC1}); return 1;  // faddp: st(1) = a + b
    case kPrimSub: m->Bytes({0xDE, 0xE9}); return 1;  // fsubp: st(1) = a - b
    case kPrimMul: m->Bytes({0xDE, 0xC9}); return 1;
    case kPrimNeg: m->Bytes({0xD9, 0xE0}); return 1;  // fchs
    case kPrimAbs: m->Bytes({0xD9, 0xE1}); return 1;  // fabs
    case kPrimSin: m->Bytes({0xD9, 0xFE}); return 1;
    case kPrimCos: m->Bytes({0xD9, 0xFF}); return 1;
    case kPrimAtan: m->Bytes({0xD9, 0xE8, 0xD9, 0xF3}); return 1;  // fld1; fpatan: atan(v / 1)
    case kPrimFrac: m->Bytes({0xD9, 0xC0, 0xD9, 0xFC, 0xDE, 0xE9}); return 1;  // v - frndint(v)
    case kPrimDiv:
      // A divisor that is not zero (a not-a-number is not) needs no check.
      EmitGuarded(
          m, p, c, d, [m] { m->Bytes({0xD9, 0xEE, 0xDF, 0xE9, 0x7A, 0x06}); },  // fldz; fucomip; jp +6
          0x84, [m] { m->Bytes({0xDE, 0xF9}); });                              // je slow; fdivp
      return 1;
    case kPrimSqrt:
      // A value with its sign bit clear passes the check unchanged.
      EmitGuarded(
          m, p, c, d, [m] { m->Bytes({0xD9, 0xE5, 0xDF, 0xE0, 0xF6, 0xC4, 0x02}); },  // fxam; fnstsw; test ah,2
          0x85, [m] { m->Bytes({0xD9, 0xFA}); });                                    // jnz slow; fsqrt
      return 1;
    default: EmitHelperCall(m, p, c, d); return 1;
  }
}

bool Emit(Emitter* m, const Executor& e, const Plan& plan, uint32_t start, uint32_t last) {
  Program p{e.code, e.stackLimit - e.stackBase, &plan};
  const float scale = 128.0f;
  uint32_t scaleBits;
  std::memcpy(&scaleBits, &scale, 4);
  m->U32(scaleBits);
  m->PadTo(kEpilogue);
  EmitEpilogue(m);
  m->PadTo(kPool);
  for (uint32_t k = 0; k < plan.poolCount; ++k) m->U64(t.pool[k]);
  m->PadTo(EntryOffset(plan));
  EmitPrologue(m, e, plan);
  m->JumpToCell({0xE9}, start);
  for (uint32_t pos = 0; pos <= last && !m->full;) {
    if (t.info[pos].role != kInstruction) {
      ++pos;
      continue;
    }
    t.offset[pos] = static_cast<uint32_t>(m->at);
    pos += EmitInstruction(m, p, pos, t.info[pos].depth);
  }
  for (uint32_t i = 0; i < m->fixups; ++i) m->PatchRel(t.fixups[i].at, t.offset[t.fixups[i].target]);
  return !m->full;
}

}  // namespace

bool TranslateRun(const Executor& executor, NativeRun* run, bool checkCancellation) {
  *run = NativeRun{};
  uint32_t start =
      executor.mainLabel == kNoMainLabel ? 0 : static_cast<uint32_t>(executor.mainLabel);
  Analysis a;
  if (!Analyse(executor, start, &a)) return false;
  Plan plan;
  PlanRegisters(executor, start, a, &plan);
  size_t size = 4096 + EntryOffset(plan) + size_t{a.last + 1} * kMaxBytesPerCell;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  Emitter m{static_cast<uint8_t*>(memory), size, 0, 0, false, checkCancellation};
  if (!Emit(&m, executor, plan, start, a.last) || mprotect(memory, size, PROT_READ | PROT_EXEC) != 0) {
    munmap(memory, size);
    return false;
  }
  run->memory = memory;
  run->size = size;
  run->entry = reinterpret_cast<NativeEntry>(static_cast<uint8_t*>(memory) + EntryOffset(plan));
  run->cachedSlots = plan.count;
  return true;
}

void ReleaseNativeRun(NativeRun* run) {
  if (run->memory) munmap(run->memory, run->size);
  *run = NativeRun{};
}

#endif

}  // namespace qurve
