// Slots: the ten-byte homes of every value a formula program names.
//
// An operand cell is 32 bits wide, so a slot is named by a SlotRef: its byte
// offset from one anchor. Every slot lives in static storage of this program
// (the fixed variables, the setting slots, the constant table, the Real80
// fields of workingSettings, and the Data buffer inside the static run arena),
// and static storage of one executable is far less than 2 GiB wide, so every
// offset fits. The run arena is that anchor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/real80.h"

namespace qurve {

using SlotRef = int32_t;

// The anchor of every SlotRef: the first byte of the run arena.
extern uint8_t runArena[];

inline Real80* SlotAt(SlotRef ref) { return reinterpret_cast<Real80*>(runArena + ref); }

inline SlotRef RefOfSlot(const void* slot) {
  return static_cast<SlotRef>(reinterpret_cast<const uint8_t*>(slot) - runArena);
}

// The program's fixed variables (x y z are outputs, p q t inputs) and the
// separate slots of seven settings; pmin..qmax are workingSettings' own fields.
struct FormulaVariables {
  Real80 x, y, z, p, q, t;
  Real80 xmid, ymid, zmid, scale, pgran, qgran, tmax;
};
extern FormulaVariables formulaVariables;

// pi, e, log2 10, log2 e, ln 2, log10 2, each the nearest Real80.
enum ConstantIndex { kPi, kE, kL2t, kL2e, kLn2, kLg2, kConstantCount };
extern const Real80 constantTable[kConstantCount];

}  // namespace qurve
