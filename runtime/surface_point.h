// One vertex of the surface in full precision, as the grid walk leaves it
// beside the fixed-point record: the x, y and z the run left in their slots,
// each converted to a double in the walk's rounding (toward minus infinity
// for a formula, to nearest for a sample), and whether the vertex is defined.
// The native code writes these records itself, so the layout is fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qurve {

struct SurfacePoint {
  double x, y, z;
  // Finite x, y and z, and no error in the vertex's run.
  bool defined;
};
static_assert(sizeof(SurfacePoint) == 32 && offsetof(SurfacePoint, defined) == 24,
              "the native code writes the record at these offsets");

}  // namespace qurve
