// Register copies of stored slots, across forward jumps.
//
// A slot that is not cached is written to memory at each store, and a load
// soon after waits for that ten-byte store (the processor does not forward
// it). Where statements end with an empty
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
#pragma once

#include <cstdint>

#include "runtime/native/emitter_state.h"

namespace qurve::native {

// Every copy goes, with the value stack empty, before the instruction at pos
// (or the jump target pos). A dirty one reaches its slot when something
// after pos reads it there.
void DropCopies(Emitter* m, uint32_t pos);

// Pops copy j with the value stack empty, before the instruction at pos.
void RemoveCopy(Emitter* m, int j, uint32_t pos);

// Before the instruction at pos, at a statement's start: the copies no later
// load wants go, then as many as the statement needs registers.
void SettleCopies(Emitter* m, uint32_t pos);

// Whether `store slot; drop` at pos, depth d, keeps the value as a copy
// (StartCopy).
bool StartsCopy(const Emitter& m, uint32_t pos, int d);
// The store: the value on top stays as the newest copy of the slot.
void StartCopy(Emitter* m, SlotRef slot);

// Before a body: which jump targets start without copies.
void MarkArrivals(Emitter* m);
// Where control reaches the jump target at pos.
void Arrive(Emitter* m, uint32_t pos);

// A forward jump to the cell `target`, with the copies it takes there.
void EmitForwardJump(Emitter* m, uint32_t target);
// A forward jump to `target` when the condition `jump` of the flags holds,
// with the code going on at `next` otherwise (see the .cpp).
void EmitForwardConditionalJump(Emitter* m, Cond jump, uint32_t target, uint32_t next);

}  // namespace qurve::native
