// The surface in full precision: one SurfacePoint per vertex, beside the
// fixed-point vertex buffer, in the same order (rows by q, p fastest). The
// specified wire net reads the fixed-point records; every other view, the
// colours, the axis values, Fit and the point lists read these.
#pragma once

#include <cstdint>

#include "runtime/surface_point.h"

namespace qurve {

// The ranges of x, y and z over the defined points of a surface.
struct SurfaceRanges {
  double xmin, xmax;
  double ymin, ymax;
  double zmin, zmax;
  uint32_t defined;  // points counted; 0: no range (the bounds are 0)
};

SurfaceRanges SurfaceRangesOf(const SurfacePoint* points, uint32_t count);

// Points not defined among the first `count`.
uint32_t UndefinedCount(const SurfacePoint* points, uint32_t count);

// Whether all three coordinates are finite numbers.
bool FiniteCoordinates(const SurfacePoint& point);

}  // namespace qurve
