#include "runtime/native/register_copies.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qurve::native {

namespace {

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

}  // namespace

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

void StartCopy(Emitter* m, SlotRef slot) {
  // The quiet body writes the slot when the copy goes, if still read there
  // then.
  const bool later = m->quiet && IsTrackedSlot(*m->plan, slot);
  if (later) {
    ++m->storesLeftOut;
  } else {
    Fld(&m->code, 0);
    StoreSlot(m, slot);
  }
  for (int j = m->copies; j > 0; --j) m->copy[j] = m->copy[j - 1];
  m->copy[0] = {slot, later};
  ++m->copies;
  if (!m->quiet) ++m->copiedStores;
}

namespace {

// s->arrival of a jump target: no jump to it emitted yet, none of the copies,
// or 2 + the entry of m->arrivals.
constexpr uint8_t kNoArrival = 0;
constexpr uint8_t kArriveEmpty = 1;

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

}  // namespace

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

void EmitForwardJump(Emitter* m, uint32_t target) {
  const Emitter::CopySet to = ArrivalCopies(*m, FixArrival(m, target));
  if (!Fits(*m, to)) ConvertCopies(m, target, to);
  m->ToCell(Jmp(&m->code), target);
}

// Copies go along both ways when the code that follows each way ends with an
// empty value stack. What comes between the test and the jump leaves the
// flags alone.
void EmitForwardConditionalJump(Emitter* m, Cond jump, uint32_t target, uint32_t next) {
  CodeBuffer* c = &m->code;
  if (!EndsEmpty(*m, next)) DropCopies(m, m->at);
  const Emitter::CopySet to = ArrivalCopies(*m, FixArrival(m, target));
  if (Fits(*m, to)) return m->ToCell(Jcc(c, jump), target);
  const size_t stay = Jcc(c, Inverse(jump));
  const Emitter::CopySet here = CurrentCopies(*m);
  ConvertCopies(m, target, to);
  m->ToCell(Jmp(c), target);
  SetCopies(m, here);
  c->Land(stay);
}

}  // namespace qurve::native
