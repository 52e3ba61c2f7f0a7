// The second step of the native translation: which slots live in x87
// registers, which start from memory, and which come from a constant pool.
//
// A slot stored by the run is cached in an x87 register for the whole run:
// its loads and stores become register copies (exact, like FLD and FSTP of
// the ten-byte format), and it is written back to its slot at every exit and
// before every call of an interpreter routine, so the slot holds the
// interpreter's bits whenever anything else can look at it. A slot that
// some path reads (or leaves) before storing it is loaded at the start of
// the run; one that every path stores first starts as a placeholder.
#pragma once

#include <cstdint>

#include "runtime/native/analysis.h"
#include "runtime/native/hoist.h"

namespace qurve::native {

// Up to four slots live in registers for a whole run, between the value
// stack and p and q; an exit needs the other two registers to convert the
// vertex.
constexpr int kMaxCached = 4;
// Stored slots whose liveness is tracked (see Plan::trackedSlot).
constexpr int kMaxTrackedSlots = 64;

struct Plan {
  int count = 0;
  SlotRef slot[kMaxCached];
  uint8_t fromMemory = 0;                        // cached slots that start as their slot's value
  bool outputStored[3] = {false, false, false};  // x, y, z stored by the run
  // p, q, x, y and z live only in registers (and, for x, y and z when stored
  // but not cached, in their slots) and reach their slots at error exits and
  // at an end asked to write them. Only when none of the five shares bytes
  // with another slot: else a load of that slot could see their memory.
  bool privateFixed = false;
  uint32_t poolCount = 0;  // doubles in s->pool
  Hoists hoists;           // computed once per row
  // The first hoisted values live in registers below q for the whole call,
  // when the registers the cached slots want leave room for them.
  int hoistRegisters = 0;
  // p's step from vertex to vertex lives in a register below those when one
  // is still free (else the vertex loads it from the call's frame).
  bool stepRegister = false;
  // The stored slots without a register of their own (x, y and z among
  // them), up to kMaxTrackedSlots: s->live says where some path of the vertex
  // still loads each before storing it. A register copy of one lives as
  // long as that holds (emitter.cpp).
  int trackedCount = 0;
  SlotRef trackedSlot[kMaxTrackedSlots];
  // When no vertex can see another's slots (RunsIndependent), every vertex of
  // a row but the last runs a quiet body: a store to a tracked slot reaches
  // memory only where a later load of the same vertex, or the vertex's
  // conversion, can read it from there (s->live). The row's last vertex runs
  // the full body, so the slots end as the interpreter's walk leaves them. A
  // quiet vertex that fails starts the row again in full: each vertex stores
  // every such slot before reading it and computes the same values again, so
  // the failure comes back at the same place with the slots as the walk
  // leaves them.
  bool quiet = false;
};

void PlanRegisters(const Executor& e, const Analysis& a, Scratch* s, Plan* plan);

// Whether a slot's value can come from the constant pool: FLD of the double
// `bits` gives exactly its ten bytes.
bool ExactInDouble(const Real80& v, uint64_t* bits);
// Whether a division by the double `bits` is the multiplication by
// `reciprocal` (a power of two whose reciprocal is a normal double).
bool ReciprocalOfPowerOfTwo(uint64_t bits, uint64_t* reciprocal);

// The register index among the cached slots, or -1.
int CachedIndex(const Plan& plan, Cell slot);

// Whether some path from the instruction at pos loads the slot before storing
// it, within the vertex; true for a slot that is not tracked.
bool LiveAt(const Plan& plan, const Scratch& s, uint32_t pos, SlotRef slot);
bool IsTrackedSlot(const Plan& plan, SlotRef slot);

// Whether the primitive at pos makes every cached slot reach its home first:
// exits, routine calls and backward jumps (where cancellation exits).
bool WritesBackAll(const Cell* code, const Scratch& s, uint32_t pos);

}  // namespace qurve::native
