#include "runtime/native/plan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/native/independence.h"
#include "runtime/native/slot_table.h"

namespace qurve::native {

int CachedIndex(const Plan& plan, Cell slot) {
  for (int k = 0; k < plan.count; ++k)
    if (plan.slot[k] == static_cast<SlotRef>(slot)) return k;
  return -1;
}

bool WritesBackAll(const Cell* code, const Scratch& s, uint32_t pos) {
  const Cell c = code[pos];
  if (c == kEndCell || (c == kPrimLoad && s.info[pos].successors == 0)) return true;
  if (kPrimitiveInfo[c].kind == kTargetOperand && code[pos + 1] <= pos) return true;
  return kPrimitiveInfo[c].native != kInline;
}

namespace {

uint8_t CachedBit(const Plan& plan, Cell slot) {
  int k = CachedIndex(plan, slot);
  return k < 0 ? 0 : uint8_t(1u << k);
}

// The best-scoring stored slots, as many as the registers leave room for.
void ChooseCached(int room, Scratch* s, Plan* plan) {
  while (plan->count < std::min(room, kMaxCached)) {
    SlotUse* best = nullptr;
    for (uint32_t k = 0; k < s->usedCount; ++k) {
      SlotUse& u = s->slots[s->used[k]];
      if (u.stored && !u.overlaps && (!best || u.score > best->score)) best = &u;
    }
    if (!best) return;
    plan->slot[plan->count++] = best->ref;
    best->stored = false;  // taken
  }
}

// Definite assignment over the cached slots: a slot that some path reads or
// writes back before any store starts from its slot's value.
void FindMemoryStarts(const Cell* code, uint32_t start, Scratch* s, Plan* plan) {
  const uint8_t all = uint8_t((1u << plan->count) - 1);
  uint32_t pending = 0;
  s->seen[start] = s->queued[start] = true;
  s->assigned[start] = 0;
  s->work[pending++] = start;
  while (pending > 0) {
    const uint32_t pos = s->work[--pending];
    s->queued[pos] = false;
    const uint8_t in = s->assigned[pos];
    const Cell c = code[pos];
    if (WritesBackAll(code, *s, pos)) plan->fromMemory |= uint8_t(~in & all);
    if (c == kPrimLoad) plan->fromMemory |= uint8_t(CachedBit(*plan, code[pos + 1]) & ~in);
    const uint8_t out = in | (c == kPrimStore ? CachedBit(*plan, code[pos + 1]) : 0);
    for (int i = 0; i < s->info[pos].successors; ++i) {
      const uint32_t next = s->info[pos].next[i];
      if (s->seen[next] && (s->assigned[next] & out) == s->assigned[next]) continue;
      s->assigned[next] = s->seen[next] ? uint8_t(s->assigned[next] & out) : out;
      s->seen[next] = true;
      if (!s->queued[next]) s->work[pending++] = next;
      s->queued[next] = true;
    }
  }
}

// A slot the run never stores, sharing bytes with nothing, keeps during the
// runs the value it has now (the walk writes only the fixed slots, never
// taken here): when that value is exact as a double, its loads become
// 64-bit loads from the constant pool, a single micro-op where the ten-byte
// load is microcoded.
void FillPool(const SlotArena* arena, Scratch* s, Plan* plan) {
  for (uint32_t k = 0; k < s->usedCount; ++k) {
    SlotUse& u = s->slots[s->used[k]];
    // (ChooseCached clears `stored` of the slots it takes.)
    if (u.stored || u.overlaps || IsFixed(u.ref)) continue;
    if (CachedIndex(*plan, static_cast<Cell>(u.ref)) >= 0) continue;
    if (!ExactInDouble(*SlotAt(arena, u.ref), &s->pool[plan->poolCount])) continue;
    u.pool = ++plan->poolCount;
    if (ReciprocalOfPowerOfTwo(s->pool[u.pool - 1], &s->pool[plan->poolCount]))
      u.reciprocal = ++plan->poolCount;
  }
}

uint64_t TrackedBit(const Plan& plan, Cell slot) {
  for (int k = 0; k < plan.trackedCount; ++k)
    if (plan.trackedSlot[k] == static_cast<SlotRef>(slot)) return uint64_t{1} << k;
  return 0;
}

// Liveness of the tracked slots within a vertex, backwards over the cells
// until nothing changes: a load wants its slot, a store ends the want, and
// the end of the run wants x, y and z (the conversion reads them). Nothing
// after the end or an exit wants a register copy or a quiet store: in a
// quiet body the next vertex stores every other tracked slot before reading
// it, and an exit is redone in full.
void FindLiveSlots(const Cell* code, const Analysis& a, Scratch* s, const Plan& plan) {
  uint64_t outputs = 0;
  for (int axis = 0; axis < 3; ++axis)
    outputs |= TrackedBit(plan, static_cast<Cell>(OutputSlot(axis)));
  std::memset(s->live, 0, sizeof(uint64_t) * (a.last + 1));
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t pos = a.last + 1; pos-- > 0;) {
      const CellInfo& info = s->info[pos];
      if (info.role != kInstruction) continue;
      const Cell c = code[pos];
      uint64_t live = 0;
      if (c == kEndCell) {
        live = outputs;
      } else {
        for (int i = 0; i < info.successors; ++i) live |= s->live[info.next[i]];
        if (c == kPrimStore) live &= ~TrackedBit(plan, code[pos + 1]);
        if (c == kPrimLoad && info.successors > 0) live |= TrackedBit(plan, code[pos + 1]);
      }
      if (live != s->live[pos]) {
        s->live[pos] = live;
        changed = true;
      }
    }
  }
}

// The tracked slots and their liveness, and the quiet body when the vertices
// are independent.
void PlanLiveness(const Executor& e, const Analysis& a, Scratch* s, Plan* plan) {
  std::memset(s->seen, 0, sizeof(bool) * (a.last + 1));
  std::memset(s->queued, 0, sizeof(bool) * (a.last + 1));
  const bool independent = RunsIndependent(e.code, a, s);
  for (uint32_t k = 0; k < s->usedCount && plan->trackedCount < kMaxTrackedSlots; ++k) {
    const SlotUse& u = s->slots[s->used[k]];
    // (ChooseCached clears `stored` of the slots it takes.)
    if (u.stored && !u.overlaps) plan->trackedSlot[plan->trackedCount++] = u.ref;
  }
  FindLiveSlots(e.code, a, s, *plan);
  plan->quiet = independent && plan->trackedCount > 0;
}

// The registers the value stack takes at most in a vertex, temporaries
// included: a hoisted expression is one value there (its cells run at the
// start of the row, with the register stack to themselves).
int VertexPeak(const Analysis& a, const Scratch& s, const Hoists& hoists) {
  int peak = 0;
  for (uint32_t pos = 0; pos <= a.last;) {
    const CellInfo& info = s.info[pos];
    if (info.role != kInstruction) {
      ++pos;
    } else if (int h = HoistAt(hoists, pos); h >= 0) {
      peak = std::max(peak, info.depth + 1);
      pos = hoists.at[h].end;
    } else {
      peak = std::max(peak, info.depth + kPrimitiveInfo[a.code[pos]].scratch);
      ++pos;
    }
  }
  return peak;
}

}  // namespace

bool IsTrackedSlot(const Plan& plan, SlotRef slot) {
  return TrackedBit(plan, static_cast<Cell>(slot)) != 0;
}

bool LiveAt(const Plan& plan, const Scratch& s, uint32_t pos, SlotRef slot) {
  const uint64_t bit = TrackedBit(plan, static_cast<Cell>(slot));
  return bit == 0 || (s.live[pos] & bit) != 0;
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
  double d;
  std::memcpy(&d, &bits, sizeof d);
  int exponent;
  if (d == 0 || !std::isfinite(d) || std::fabs(std::frexp(d, &exponent)) != 0.5) return false;
  const double r = 1.0 / d;
  if (!std::isnormal(r) || r * d != 1.0) return false;
  std::memcpy(reciprocal, &r, sizeof r);
  return true;
}

void PlanRegisters(const Executor& e, const Analysis& a, Scratch* s, Plan* plan) {
  CollectSlots(e, a.last, s);
  FindHoists(e, a, s, &plan->hoists);
  plan->privateFixed = true;
  for (int axis = 0; axis < 3; ++axis) {
    plan->outputStored[axis] = FindSlot(s, OutputSlot(axis))->stored;
    if (FindSlot(s, OutputSlot(axis))->overlaps) plan->privateFixed = false;
  }
  for (int input = 0; input < kInputs; ++input)
    if (FindSlot(s, InputSlot(input))->overlaps) plan->privateFixed = false;
  int cacheable = 0;
  for (uint32_t k = 0; k < s->usedCount; ++k) {
    const SlotUse& u = s->slots[s->used[k]];
    cacheable += u.stored && !u.overlaps;
  }
  // The stored slots that get no register of their own live in register
  // copies between their stores and loads: those keep one register beside
  // the value stack's peak (measured: better than one more cached slot).
  const int stack = VertexPeak(a, *s, plan->hoists);
  const int peak = stack + (cacheable > std::min(kRegisters - kInputs - stack, kMaxCached) ? 1 : 0);
  const int room = kRegisters - kInputs - peak;
  plan->hoistRegisters = std::clamp(room - std::min(cacheable, kMaxCached), 0, plan->hoists.count);
  ChooseCached(room - plan->hoistRegisters, s, plan);
  // The end of a vertex converts it with two registers above the cached slots.
  plan->stepRegister =
      kInputs + plan->hoistRegisters + plan->count + std::max(peak, 2) < kRegisters;
  FindMemoryStarts(e.code, a.start, s, plan);
  FillPool(e.arena, s, plan);
  PlanLiveness(e, a, s, plan);
}

}  // namespace qurve::native
