// The surface as a triangle mesh, for 3D model files: the cells of the grid
// as triangles over shared vertices, in the formula's units, and the solid
// made from it for printing. Plain C++ (no file format here): the writers
// in model_file.h turn a Mesh into bytes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "output/vec3.h"
#include "runtime/surface_point.h"

namespace qurve::output {

// Triangles over indexed vertices. Every triangle runs counter-clockwise
// seen from the side its normal points to (the side the grid's p x q
// direction points to, or the outside of a solid).
struct Mesh {
  std::vector<double> positions;    // x, y, z per vertex
  std::vector<double> normals;      // unit x, y, z per vertex
  std::vector<uint32_t> triangles;  // three vertex indices each
  std::vector<uint32_t> colours;    // 0xFFRRGGBB per vertex, or empty
  // The grid point each vertex stands for (j x pgran + i): the one a seam
  // welded it to, or the one a solid's copy was made from.
  std::vector<uint32_t> source;
  // The grid's x depends on one grid direction only and y on the other, each
  // strictly monotonic: the surface is a height field z over the x-y plane.
  bool heightField = false;

  uint32_t VertexCount() const { return static_cast<uint32_t>(positions.size() / 3); }
  uint32_t TriangleCount() const { return static_cast<uint32_t>(triangles.size() / 3); }
};

// The mesh of a pgran x qgran surface (rows by q, p fastest, as the
// evaluation leaves it). Each cell whose four corners are defined becomes
// two triangles split along its shorter diagonal; a cell touching an
// undefined point is left out. Where the grid closes on itself (its first
// and last column, or first and last row, coincide point by point, or a
// whole border row or column meets in one point as at a sphere's pole) the
// points are welded into one vertex, so the mesh is closed where the
// surface is. Points coincide when they lie within kWeldTolerance of the
// surface's largest extent of each other. Triangles with two equal corners
// (after welding, or at the same position) are dropped. Only vertices that a
// triangle uses are kept, in grid order. Normals: from the four grid
// neighbours (across a welded seam too), else (at an open border, beside a
// hole, at a pole) the area-weighted normals of the triangles around.
constexpr double kWeldTolerance = 1e-4;
Mesh BuildSurfaceMesh(const SurfacePoint* points, int32_t pgran, int32_t qgran);

// Recomputes every vertex normal from the triangles around it.
void ComputeNormals(Mesh* mesh);

// Each edge's use: how many triangles run along it, either way.
struct EdgeCensus {
  uint64_t edges = 0;      // distinct edges
  uint64_t boundary = 0;   // used by one triangle
  uint64_t shared = 0;     // used by two triangles, once each way
  uint64_t irregular = 0;  // used by more than two, or twice the same way
  bool Closed() const { return edges > 0 && boundary == 0 && irregular == 0; }
};
EdgeCensus CountEdges(const Mesh& mesh);

// The box around the vertices: low x, y, z, then high x, y, z.
struct Extent {
  double low[3];
  double high[3];
  double Largest() const;
};
Extent MeshExtent(const Mesh& mesh);

// Six times the signed volume a closed mesh encloses (positive when its
// triangles face outwards).
double SignedVolume6(const Mesh& mesh);

// Multiplies every position by `factor`.
void ScaleMesh(Mesh* mesh, double factor);

// Keeps only the vertices the triangles use, in their order, renumbered.
void DropUnusedVertices(Mesh* mesh);

// The border's edges, each in the way its one triangle runs along it.
std::vector<std::pair<uint32_t, uint32_t>> BoundaryEdges(const Mesh& mesh);

}  // namespace qurve::output

// The mesh's positions as vectors, for the mesh and solid code.
namespace qurve::output::vec3 {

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
