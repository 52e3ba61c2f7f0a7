// Row-invariant expressions of the per-vertex part: computed once at the
// start of each row, before its vertices run.
//
// Within a row only p changes from vertex to vertex: q is the row's, and a
// slot that the per-vertex part never stores (a literal, t, what the setup
// part left) keeps its value for the whole evaluation. An expression of
// those alone, whose cells run straight through (no jump, no jump target
// after its first cell, no store), gives the same bits at the start of the
// row as at each vertex: the same x87 operations on the same values in the
// same rounding mode and precision. Its value is kept in the call's frame
// and its cells become one load.
//
// A division or square root among them keeps its check: when the check
// fails at the start of the row, the vertices run the expression's own
// cells instead, so the error (or Friendly syntax's value) comes at the
// vertex where the interpreter gives it.
#pragma once

#include <cstdint>

#include "runtime/native/analysis.h"

namespace qurve::native {

constexpr int kMaxHoisted = 4;
// Each guarded primitive of an expression has its own way out when its
// check fails at the start of a row; an expression with more stays put.
constexpr int kMaxGuards = 8;

// The instruction cells [first, end) compute one value.
struct Hoist {
  uint32_t first;
  uint32_t end;
  bool guarded;  // a division or square root whose check can fail
};

struct Hoists {
  int count = 0;
  Hoist at[kMaxHoisted];
};

// Finds the largest row-invariant expressions worth a ten-byte load (more
// than one addition or multiplication, or a division, square root or
// transcendental function), in the order of their cells. Needs the slot
// table of CollectSlots before any slot is taken for a register.
void FindHoists(const Executor& e, const Analysis& a, Scratch* s, Hoists* hoists);

// The hoisted expression that starts at pos, or -1.
int HoistAt(const Hoists& hoists, uint32_t pos);

}  // namespace qurve::native
