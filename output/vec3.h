// Small 3D vector arithmetic for the mesh and solid code (the mesh's
// positions as vectors are in mesh.h).
#pragma once

#include "runtime/surface_point.h"

namespace qurve::output::vec3 {

struct Vec {
  double x, y, z;
};
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator*(Vec a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec Cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec PointOf(const SurfacePoint& s) { return {s.x, s.y, s.z}; }

}  // namespace qurve::output::vec3
