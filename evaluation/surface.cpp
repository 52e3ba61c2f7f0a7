/*
 * Summarises a full-precision surface: the x, y and z bounds over its defined points, the count of
 * undefined points, and a finiteness test for one point; none of them changes the points.
 */
#include "evaluation/surface.h"

#include <algorithm>
#include <cmath>

namespace qurve {

bool FiniteCoordinates(const SurfacePoint& point) {
  return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

SurfaceRanges SurfaceRangesOf(const SurfacePoint* points, uint32_t count) {
  SurfaceRanges r{0, 0, 0, 0, 0, 0, 0};
  for (uint32_t k = 0; k < count; ++k) {
    const SurfacePoint& s = points[k];
    if (!s.defined) continue;
    // The post-increment counts the first defined point, and the assignment below seeds all six
    // bounds from it with the count already 1; with no defined points everything stays 0.
    if (r.defined++ == 0) {
      r = {s.x, s.x, s.y, s.y, s.z, s.z, 1};
      continue;
    }
    r.xmin = std::min(r.xmin, s.x);
    r.xmax = std::max(r.xmax, s.x);
    r.ymin = std::min(r.ymin, s.y);
    r.ymax = std::max(r.ymax, s.y);
    r.zmin = std::min(r.zmin, s.z);
    r.zmax = std::max(r.zmax, s.z);
  }
  return r;
}

uint32_t UndefinedCount(const SurfacePoint* points, uint32_t count) {
  uint32_t n = 0;
  for (uint32_t k = 0; k < count; ++k) n += points[k].defined ? 0 : 1;
  return n;
}

}  // namespace qurve
