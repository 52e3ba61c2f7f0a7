// The slots a run names: every load and store's slot in the translation's
// slot table (Scratch::slots, open addressing on the SlotRef), with its
// weight and whether it shares bytes with anything.
#pragma once

#include "runtime/executor.h"
#include "runtime/native/analysis.h"

namespace qurve::native {

// Collects the slots of every load and store of the run up to `last` into
// s->slots (s->used lists them) with their weights, and marks the ones that
// overlap another slot, the value stack or its scratch bytes.
void CollectSlots(const Executor& e, uint32_t last, Scratch* s);

// The slot's entry (created empty when new).
SlotUse* FindSlot(Scratch* s, SlotRef ref);

}  // namespace qurve::native
