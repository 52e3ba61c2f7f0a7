#include "runtime/native/independence.h"

#include <cstdlib>

#include "runtime/native/slot_table.h"

namespace qurve {

namespace native {
namespace {

constexpr int kMaxTracked = 64;

bool IsSettingSlot(SlotRef ref) {
  return (ref >= kSlotXmid && ref <= kSlotTmax) || (ref >= kSlotPmin && ref <= kSlotQmax);
}

// The stored slots other than x, y and z, each a bit; false when a store
// goes to a setting or there are too many.
bool TrackStores(const Cell* code, uint32_t last, const Scratch& s, SlotRef* tracked, int* count) {
  for (uint32_t pos = 0; pos <= last; ++pos) {
    if (s.info[pos].role != kInstruction || code[pos] != kPrimStore) continue;
    const SlotRef ref = static_cast<SlotRef>(code[pos + 1]);
    if (IsSettingSlot(ref)) return false;
    if (OutputIndex(code[pos + 1]) >= 0) continue;
    int k = 0;
    while (k < *count && tracked[k] != ref) ++k;
    if (k == *count) {
      if (k == kMaxTracked) return false;
      tracked[(*count)++] = ref;
    }
  }
  return true;
}

uint64_t Bit(const SlotRef* tracked, int count, Cell slot) {
  for (int k = 0; k < count; ++k)
    if (tracked[k] == static_cast<SlotRef>(slot)) return uint64_t{1} << k;
  return 0;
}

// Definite assignment over the tracked slots: every load of one comes after
// a store to it on every path, and every end is reached with all of them
// stored. Paths that end in an error do not matter (such a walk is redone in
// order).
bool DefinitelyAssigned(const Cell* code, uint32_t start, const SlotRef* tracked, int count,
                        Scratch* s) {
  uint64_t* const assigned = s->stored;
  const uint64_t all = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
  uint32_t pending = 0;
  s->seen[start] = s->queued[start] = true;
  assigned[start] = 0;
  s->work[pending++] = start;
  while (pending > 0) {
    const uint32_t pos = s->work[--pending];
    s->queued[pos] = false;
    const uint64_t in = assigned[pos];
    const Cell c = code[pos];
    if (c == kEndCell && (in & all) != all) return false;
    if (c == kPrimLoad && (Bit(tracked, count, code[pos + 1]) & ~in)) return false;
    const uint64_t out = in | (c == kPrimStore ? Bit(tracked, count, code[pos + 1]) : 0);
    for (int i = 0; i < s->info[pos].successors; ++i) {
      const uint32_t next = s->info[pos].next[i];
      if (s->seen[next] && (assigned[next] & out) == assigned[next]) continue;
      assigned[next] = s->seen[next] ? (assigned[next] & out) : out;
      s->seen[next] = true;
      if (!s->queued[next]) s->work[pending++] = next;
      s->queued[next] = true;
    }
  }
  return true;
}

bool Independent(const Executor& e, Scratch* s) {
  const uint32_t start = e.mainLabel == kNoMainLabel ? 0 : static_cast<uint32_t>(e.mainLabel);
  Analysis a;
  if (!Analyse(e, start, s, &a)) return false;
  CollectSlots(e, a.last, s);
  return RunsIndependent(e.code, a, s);
}

}  // namespace

bool RunsIndependent(const Cell* code, const Analysis& a, Scratch* s) {
  for (uint32_t k = 0; k < s->usedCount; ++k)
    if (s->slots[s->used[k]].overlaps) return false;
  SlotRef tracked[kMaxTracked];
  int count = 0;
  if (!TrackStores(code, a.last, *s, tracked, &count)) return false;
  return DefinitelyAssigned(code, a.start, tracked, count, s);
}

}  // namespace native

bool VerticesIndependent(const Executor& executor, TranslatorTables* tables) {
  TranslatorTables own;
  native::Scratch* scratch = native::ScratchFor(tables, &own);
  return scratch && native::Independent(executor, scratch);
}

}  // namespace qurve
