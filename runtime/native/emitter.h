// The last step of the native translation: machine code for each
// instruction cell, after the analysis and the register plan, in the call's
// frame (row_frame.h) and with register copies of stored slots
// (register_copies.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/executor.h"
#include "runtime/native/emitter_state.h"

namespace qurve::native {

// Machine code per cell is far below this (a helper call with a full spill
// and reload is about 130 bytes).
constexpr size_t kMaxBytesPerCell = 256;

// The whole translation into m->code, which starts at the mapping's first
// byte: the data page, the common exit, the entry and the bodies of the
// cells up to `last`. *pooledSlots receives the slots whose values the pool
// took. False when the code did not fit.
bool Emit(Emitter* m, const Executor& e, uint32_t last, uint32_t* pooledSlots);

}  // namespace qurve::native
