// The two directions between an arena's working settings and the setting
// variables a formula program sees.
#pragma once

#include <cstdint>

#include "runtime/real80.h"
#include "runtime/slots.h"

namespace qurve {

// xmid, ymid, zmid, scale slots get field / 128 (exact); pgran, qgran, tmax
// slots get the fields as reals. pmin..qmax are the settings' own fields.
void SettingsToVariables(SlotArena* arena);

// Back after compilation, every conversion a floor: the fixed-point fields
// get floor(slot x 128), pgran and qgran ClampGridCount, tmax floor(slot)
// raised to 0. Not-a-number and out-of-range values convert to -2147483648
// first. Leaves the numeric unit in round to nearest.
void VariablesToSettings(SlotArena* arena);

// Floor into int32, then clamped to kMinGridPoints..kMaxGridPoints. Call in rounding toward minus
// infinity.
int32_t ClampGridCount(const Real80& value);

}  // namespace qurve
