// The primitives' arithmetic for the native translation, apart from where
// values live: the x87 instruction each one done in registers executes (the
// same as its Op routine in the interpreter), relations and the truth test
// as flags, and the interpreter's routine for the ones done on the value
// stack in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/code.h"
#include "runtime/native/encoder.h"

namespace qurve::native {

// A primitive's routine on the value stack in memory (sp just above its
// operands): the same Op routine as the interpreter's, the same checks and
// error codes. Null for the primitives that are not arithmetic.
using Helper = int (*)(uint8_t* sp, bool friendly);
Helper HelperOf(Cell prim);

// The arithmetic done in registers: the same x87 instruction the
// interpreter's Op routine executes; nothing for the others.
void EmitInlineArithmetic(CodeBuffer* c, Cell prim);

// The jump taken when the divisor on top may be zero (to be placed), using
// eight bytes of memory at `scratch` and rax.
size_t EmitZeroDivisorTest(CodeBuffer* c, Mem scratch);

bool IsRelation(Cell c);

// Compares the two operands and pops both; returns the condition of the
// flags that holds exactly when the relation does.
Cond EmitRelationFlags(CodeBuffer* c, Cell prim);

// The truth test of the conditional jumps, popping the value; returns the
// condition that holds for a true value.
Cond EmitTruth(CodeBuffer* c);

}  // namespace qurve::native
