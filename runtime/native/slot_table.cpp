/*
 * Builds the translation's slot table: FindSlot finds or creates a SlotRef's entry by open
 * addressing and lists each new entry in s->used, and CollectSlots fills the table from a run's
 * loads and stores, then marks the slots that share bytes.
 */
#include "runtime/native/slot_table.h"

#include <algorithm>

namespace qurve::native {

SlotUse* FindSlot(Scratch* s, SlotRef ref) {
  // The top 15 bits of the multiplicative hash pick the first entry; a collision probes the next
  // entry, wrapping at the table's end.
  uint32_t h = (static_cast<uint32_t>(ref) * 2654435761u) >> 17;
  while (s->slots[h].used && s->slots[h].ref != ref) h = (h + 1) & (kHashSize - 1);
  SlotUse* u = &s->slots[h];
  if (!u->used) {
    *u = SlotUse{ref, true, false, false, 0, 0, 0, false};
    // Listing the index lets ClearScratch reset only these entries.
    s->used[s->usedCount++] = h;
  }
  return u;
}

void CollectSlots(const Executor& e, uint32_t last, Scratch* s) {
  WeighLoops(e.code, last, s);
  for (uint32_t pos = 0; pos <= last; ++pos) {
    const Cell c = e.code[pos];
    if (s->info[pos].role != kInstruction || (c != kPrimLoad && c != kPrimStore)) continue;
    SlotUse* u = FindSlot(s, static_cast<SlotRef>(e.code[pos + 1]));
    u->stored |= c == kPrimStore;
    // Each access weighs 16 per enclosing loop, capped at five loops: an access inside two loops
    // adds 1 << 8 = 256.
    u->score += uint64_t{1} << (4 * std::min(s->loops[pos], 5));
  }
  for (int axis = 0; axis < 3; ++axis) {
    FindSlot(s, OutputSlot(axis));
    FindSlot(s, MiddleSlot(axis));
  }
  for (int input = 0; input < kInputs; ++input) FindSlot(s, InputSlot(input));
  // The table is large and sparse: the loops below visit only the entries in
  // use, in table order (the order decides ties between equal scores).
  std::sort(s->used, s->used + s->usedCount);
  const uint32_t n = s->usedCount;
  for (uint32_t k = 0; k < n; ++k) s->sorted[k] = s->slots[s->used[k]].ref;
  std::sort(s->sorted, s->sorted + n);
  // Each slot spans kEntry bytes, so neighbouring refs closer than kEntry share bytes, and both
  // are marked.
  for (uint32_t i = 0; i + 1 < n; ++i)
    if (int64_t{s->sorted[i + 1]} - s->sorted[i] < kEntry)
      FindSlot(s, s->sorted[i])->overlaps = FindSlot(s, s->sorted[i + 1])->overlaps = true;
  const int64_t low = RefOfSlot(e.arena, e.stackBase) - 16;
  const int64_t high = RefOfSlot(e.arena, e.stackLimit) + 12;
  for (uint32_t k = 0; k < n; ++k) {
    SlotUse& u = s->slots[s->used[k]];
    // A slot overlaps when its kEntry bytes meet [low, high), which is the value stack widened by
    // 16 bytes below and 12 above.
    if (u.ref + int64_t{kEntry} > low && u.ref < high) u.overlaps = true;
  }
}

}  // namespace qurve::native
