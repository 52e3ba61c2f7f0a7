// The call's frame around the instruction cells: the entry with the row's
// values, each vertex's start and end (its record), the exits, and the row
// started again after a failed quiet vertex.
#pragma once

#include <cstddef>

#include "runtime/executor.h"
#include "runtime/native/emitter_state.h"

namespace qurve::native {

// The entry (the row's start in rdi, out in rsi, the vertex count in edx,
// writeFixed in ecx, the surface in r8): the row's values and p's step, the records' row-wide
// axes, then q and the first p at the bottom of the registers, then the
// cached slots.
void EmitPrologue(Emitter* m, const Executor& e);
// Adds the vertices done (r15) to the result in rax, pops what the entry
// pushed and returns.
void EmitEpilogue(CodeBuffer* c);

// Where each vertex of the body begins (m->vertexStart): p advanced by the
// step for every vertex but the first, then the walk's slot writes.
void EmitVertexStart(Emitter* m);
// The end of a run at depth d: the vertex's record, then the next vertex of
// the row, or after the last the exit.
void EmitEnd(Emitter* m, int d);

// Empties the register stack (d values, the copies, the cached slots to
// their homes, p and q) and returns status with depth d.
void EmitExit(Emitter* m, int d, int status);
// The exit with kEvaluationCancelled when cancellation was requested (at
// backward jumps, with d values on the stack).
void EmitCancellationCheck(Emitter* m, int d);
// In the full body after quiet vertices, a failure starts the row again.
void EmitRestartAfterQuiet(Emitter* m, bool reload);
// A failed routine call: the private fixed slots from the frame.
void EmitFixedFromFrame(Emitter* m);
// After a routine call: the registers a vertex starts with.
void EmitReloadVertexState(Emitter* m);

// A hoisted expression in a vertex: the row's value; `hidden` values of the
// stack are not in registers.
void EmitHoistedUse(Emitter* m, int h, int hidden = 0);

// Where a failed quiet vertex starts the row again (m->restart); returns
// the jump to the full body's entry, to be placed.
size_t EmitRowRestart(Emitter* m);

// The code a vertex left out jumps to (Emitter::holeJumps, holeEndJumps),
// after the full body: its record and point, then the next vertex or the
// row's end.
void EmitHole(Emitter* m);

}  // namespace qurve::native
