// Small 3D vector arithmetic for the mesh and solid code.
#pragma once

#include <cstdint>

#include "output/mesh.h"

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
inline Vec Position(const Mesh& m, uint32_t v) {
  const double* p = &m.positions[size_t{v} * 3];
  return {p[0], p[1], p[2]};
}
inline void SetPosition(std::vector<double>* positions, uint32_t v, Vec p) {
  double* d = &(*positions)[size_t{v} * 3];
  d[0] = p.x;
  d[1] = p.y;
  d[2] = p.z;
}
// Twice the triangle's area along its normal (counter-clockwise corners).
inline Vec AreaNormal(const Mesh& m, const uint32_t* t) {
  Vec a = Position(m, t[0]);
  return Cross(Position(m, t[1]) - a, Position(m, t[2]) - a);
}

}  // namespace qurve::output::vec3
