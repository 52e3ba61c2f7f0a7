/*
 * Builds a triangle mesh from the evaluated grid and measures meshes for the writers.
 * BuildSurfaceMesh first unites grid points into weld classes (poles, then seams). It then cuts
 * each fully defined cell into two triangles over the class roots, renumbers the used grid points
 * in grid order and records each vertex's grid point in source. Normals are set in a fixed order:
 * ComputeNormals sums triangle area normals, then GridNormals replaces them with
 * central-difference normals where the four grid neighbours exist and agree in direction. The edge
 * helpers sort every directed triangle edge by an undirected key, so runs of equal keys give the
 * edge census and the border.
 */
#include "output/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "output/vec3.h"

namespace qurve::output {

namespace {

using namespace vec3;

// Welded grid points: each class is named by its lowest grid index.
struct Welds {
  // parent[k] == k marks a root. Unite always hangs the larger root under the smaller, so a
  // class's root is its lowest grid index, and GridTriangles uses that root as the vertex.
  std::vector<uint32_t> parent;
  uint32_t Find(uint32_t k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
  }
  void Unite(uint32_t a, uint32_t b) {
    a = Find(a);
    b = Find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

// Compares axis by axis, so points within tol in each of x, y and z count as near even when their
// straight distance is up to tol times the square root of 3.
bool Near(const SurfacePoint& a, const SurfacePoint& b, double tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Undefined points are skipped. With none defined, each hi stays below its lo, the result is 0 and
// so is every weld tolerance, and only exactly equal points are then near.
double LargestExtent(const SurfacePoint* points, uint32_t n) {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (uint32_t k = 0; k < n; ++k) {
    if (!points[k].defined) continue;
    const double c[3] = {points[k].x, points[k].y, points[k].z};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
  }
  double largest = 0;
  for (int a = 0; a < 3; ++a)
    if (hi[a] >= lo[a]) largest = std::max(largest, hi[a] - lo[a]);
  return largest;
}

// A row or column of the grid: `count` points from `start`, `stride` apart.
struct GridLine {
  uint32_t start, stride, count;
};

// A border line whose defined points all lie at one place (a pole) becomes
// one vertex.
void WeldPole(const SurfacePoint* points, GridLine line, double tol, Welds* welds) {
  // first holds the first defined point's grid index, and UINT32_MAX until one is found. Every
  // later defined point is compared with it, not with its neighbour, so a slow drift along the
  // line cannot chain into a pole.
  uint32_t first = UINT32_MAX, defined = 0;
  for (uint32_t k = 0; k < line.count; ++k) {
    uint32_t g = line.start + k * line.stride;
    if (!points[g].defined) continue;
    if (first == UINT32_MAX) first = g;
    if (!Near(points[g], points[first], tol)) return;
    ++defined;
  }
  // A line with fewer than two defined points has nothing to weld. Example: a first row whose five
  // points all lie at (0, 0, 1) within tol becomes one class named by grid index 0.
  if (defined < 2) return;
  for (uint32_t k = 0; k < line.count; ++k) {
    uint32_t g = line.start + k * line.stride;
    if (points[g].defined) welds->Unite(first, g);
  }
}

// Two border lines that meet point by point (the grid closes on itself).
void WeldSeam(const SurfacePoint* points, GridLine a, GridLine b, double tol, Welds* welds) {
  // Pairs the k-th point of each line, so both lines need the same count. A pair with an undefined
  // or distant point stays apart while the rest of the line is still welded, so a seam may close
  // over only part of a border.
  for (uint32_t k = 0; k < a.count; ++k) {
    uint32_t ga = a.start + k * a.stride, gb = b.start + k * b.stride;
    if (points[ga].defined && points[gb].defined && Near(points[ga], points[gb], tol))
      welds->Unite(ga, gb);
  }
}

Welds WeldGrid(const SurfacePoint* points, uint32_t P, uint32_t Q) {
  Welds welds;
  welds.parent.resize(size_t{P} * Q);
  for (uint32_t k = 0; k < P * Q; ++k) welds.parent[k] = k;
  // The tolerance scales with the surface: a largest extent of 20 gives 20 x 1e-4 = 0.002.
  const double tol = kWeldTolerance * LargestExtent(points, P * Q);
  // Grid index is j * P + i, so rows run along p with stride 1 and P points, and columns run along
  // q with stride P and Q points.
  const GridLine firstRow{0, 1, P}, lastRow{(Q - 1) * P, 1, P};
  const GridLine firstColumn{0, P, Q}, lastColumn{P - 1, P, Q};
  for (GridLine border : {firstRow, lastRow, firstColumn, lastColumn})
    WeldPole(points, border, tol, &welds);
  // First and last columns meeting close each row on itself, and first and last rows meeting close
  // each column; both can hold at once.
  WeldSeam(points, firstColumn, lastColumn, tol, &welds);
  WeldSeam(points, firstRow, lastRow, tol, &welds);
  return welds;
}

// The values a coordinate takes along one grid direction, when it depends
// on that direction alone and runs strictly one way.
bool DependsOnlyOn(const SurfacePoint* points, uint32_t P, uint32_t Q, double SurfacePoint::*axis,
                   bool alongP, double tol) {
  // With alongP true, this tests that the coordinate depends on i alone: each column (fixed i,
  // points l, l + P, ...) must hold one value within tol. The columns' values must also change by
  // more than tol at each step, all the same way. With alongP false it does the same with rows and
  // j.
  const uint32_t lines = alongP ? P : Q, length = alongP ? Q : P;
  double previous = std::numeric_limits<double>::quiet_NaN();
  int direction = 0;
  for (uint32_t l = 0; l < lines; ++l) {
    double value = std::numeric_limits<double>::quiet_NaN();
    for (uint32_t k = 0; k < length; ++k) {
      const SurfacePoint& s = points[alongP ? k * P + l : l * P + k];
      if (!s.defined) continue;
      if (std::isnan(value)) value = s.*axis;
      if (std::fabs(s.*axis - value) > tol) return false;
    }
    // A line with no defined point is skipped and does not break the run; if every line is empty
    // the answer is true.
    if (std::isnan(value)) continue;
    if (!std::isnan(previous)) {
      // A step within tol (d == 0) fails, and so does a change of direction. Example: column
      // values 0, 0, 1 fail at the repeat.
      int d = value > previous + tol ? 1 : value < previous - tol ? -1 : 0;
      if (d == 0 || (direction != 0 && d != direction)) return false;
      direction = d;
    }
    previous = value;
  }
  return true;
}

bool IsHeightField(const SurfacePoint* points, uint32_t P, uint32_t Q) {
  const double tol = kWeldTolerance * LargestExtent(points, P * Q);
  // Tries x along p with y along q, then the swapped pairing; either one makes z a function over
  // the x-y plane.
  for (bool xAlongP : {true, false})
    if (DependsOnlyOn(points, P, Q, &SurfacePoint::x, xAlongP, tol) &&
        DependsOnlyOn(points, P, Q, &SurfacePoint::y, !xAlongP, tol))
      return true;
  return false;
}

double Distance2(const SurfacePoint& a, const SurfacePoint& b) {
  Vec d = PointOf(a) - PointOf(b);
  return Dot(d, d);
}

// The cell's two triangles, split along its shorter diagonal; a, b, c, d
// run counter-clockwise in p and q.
void CellTriangles(const SurfacePoint* points, const uint32_t (&c)[4], uint32_t (&out)[6]) {
  // Squared lengths suffice to compare the diagonals, and a tie takes the diagonal from c[0] to
  // c[2]. Both triangles keep the cell's corner order, so they wind the same way as a, b, c, d.
  if (Distance2(points[c[0]], points[c[2]]) <= Distance2(points[c[1]], points[c[3]])) {
    const uint32_t t[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
    std::copy(t, t + 6, out);
  } else {
    const uint32_t t[6] = {c[0], c[1], c[3], c[1], c[2], c[3]};
    std::copy(t, t + 6, out);
  }
}

bool SamePosition(const SurfacePoint& a, const SurfacePoint& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Grid triangles over the welded points; those with two equal corners are
// dropped.
std::vector<uint32_t> GridTriangles(const SurfacePoint* points, uint32_t P, uint32_t Q,
                                    Welds* welds) {
  std::vector<uint32_t> triangles;
  // At most two triangles of three indices per cell; cells that are skipped leave part of the
  // reserve unused.
  triangles.reserve(size_t{P - 1} * (Q - 1) * 6);
  for (uint32_t j = 0; j + 1 < Q; ++j) {
    for (uint32_t i = 0; i + 1 < P; ++i) {
      const uint32_t corner[4] = {j * P + i, j * P + i + 1, (j + 1) * P + i + 1, (j + 1) * P + i};
      // A cell with any undefined corner is left out whole, so a hole's edge becomes a border of
      // the mesh.
      if (!std::all_of(corner, corner + 4, [&](uint32_t g) { return points[g].defined; })) continue;
      uint32_t cell[6];
      CellTriangles(points, corner, cell);
      for (int t = 0; t < 6; t += 3) {
        // Corners are replaced by their weld roots, so at this stage triangles hold grid indices
        // of roots; BuildSurfaceMesh renumbers them later.
        uint32_t a = welds->Find(cell[t]), b = welds->Find(cell[t + 1]),
                 c = welds->Find(cell[t + 2]);
        // Equal roots mean a pole or seam weld squeezed the triangle into an edge or a point. The
        // exact-position test below also drops triangles whose distinct classes still share a
        // position.
        if (a == b || b == c || a == c) continue;
        if (SamePosition(points[a], points[b]) || SamePosition(points[b], points[c]) ||
            SamePosition(points[a], points[c]))
          continue;
        triangles.insert(triangles.end(), {a, b, c});
      }
    }
  }
  return triangles;
}

// A directed edge as one sortable number, the lower index first, and the
// way it runs.
struct EdgeUse {
  uint64_t key;
  bool forward;  // runs from the lower index to the higher
};
bool operator<(const EdgeUse& a, const EdgeUse& b) {
  // Sorting by key gathers every use of one undirected edge into a run; within a run the backward
  // uses come first.
  return a.key < b.key || (a.key == b.key && a.forward < b.forward);
}

std::vector<EdgeUse> EdgeUses(const Mesh& mesh) {
  std::vector<EdgeUse> uses;
  // One use per edge of each triangle: three per triangle, as many as there are indices.
  uses.reserve(mesh.triangles.size());
  for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
    for (int e = 0; e < 3; ++e) {
      uint32_t a = mesh.triangles[t + e], b = mesh.triangles[t + (e + 1) % 3];
      // Example: the edge from 7 to 3 gets key 3 << 32 | 7 with forward false, and the edge 3 to 7
      // of a neighbouring triangle gets the same key with forward true.
      uses.push_back({uint64_t{std::min(a, b)} << 32 | std::max(a, b), a < b});
    }
  }
  std::sort(uses.begin(), uses.end());
  return uses;
}

// Calls visit(first, count) for each run of uses of one edge.
template <typename Visit>
void ForEachEdge(const std::vector<EdgeUse>& uses, Visit visit) {
  for (size_t k = 0; k < uses.size();) {
    size_t end = k + 1;
    while (end < uses.size() && uses[end].key == uses[k].key) ++end;
    // uses must be sorted by key, as EdgeUses leaves them; count is always at least 1.
    visit(&uses[k], end - k);
    k = end;
  }
}

// The grid point beside `g` one step along a grid direction (`step` points
// apart, `at` of `count` along it), across a welded seam where the grid
// closes; UINT32_MAX past an open border.
uint32_t Beside(uint32_t g, uint32_t at, uint32_t count, uint32_t step, int direction,
                bool closed) {
  if (direction < 0) {
    if (at > 0) return g - step;
    // Across a closed seam the last point is the first one welded, so the step wraps to the
    // second-to-last point instead. Example: with count 5 and step 1, the left neighbour of
    // position 0 is g + 3, at position 3.
    return closed ? g + (count - 2) * step : UINT32_MAX;
  }
  if (at + 1 < count) return g + step;
  // Likewise, past the last point the right neighbour is position 1: g - 3 from position 4 with
  // count 5.
  return closed ? g - (count - 2) * step : UINT32_MAX;
}

// Each vertex's normal from its four grid neighbours (central differences
// along p and along q), where it has them all; the area-weighted normal
// stays at an open border, a hole's edge and a pole.
void GridNormals(const SurfacePoint* points, uint32_t P, uint32_t Q, Welds* welds, Mesh* mesh) {
  for (uint32_t v = 0; v < mesh->VertexCount(); ++v) {
    // source holds the weld root, so a seam vertex is looked up at its lowest-index copy, at the
    // start of its row or column.
    const uint32_t g = mesh->source[v], i = g % P, j = g / P;
    // A row counts as closed along p when its first and last points share a weld root; a column is
    // closed along q in the same way.
    const bool pClosed = welds->Find(j * P) == welds->Find(j * P + P - 1);
    const bool qClosed = welds->Find(i) == welds->Find((Q - 1) * P + i);
    const uint32_t n[4] = {Beside(g, i, P, 1, -1, pClosed), Beside(g, i, P, 1, 1, pClosed),
                           Beside(g, j, Q, P, -1, qClosed), Beside(g, j, Q, P, 1, qClosed)};
    // All four neighbours must exist and be defined; otherwise the normal from ComputeNormals
    // stays.
    if (!std::all_of(n, n + 4, [&](uint32_t k) { return k != UINT32_MAX && points[k].defined; }))
      continue;
    // (p+1 minus p-1) cross (q+1 minus q-1) points to the p x q side, the side the triangles'
    // winding faces.
    const Vec normal = Cross(PointOf(points[n[1]]) - PointOf(points[n[0]]),
                             PointOf(points[n[3]]) - PointOf(points[n[2]]));
    const double length = std::sqrt(Dot(normal, normal));
    // d points at the area-weighted normal that ComputeNormals left for v. GridNormals must
    // therefore run after it, because both the direction test and the fallback use that value.
    double* d = &mesh->normals[size_t{v} * 3];
    // folded or pinched there: the triangles tell better
    if (!(length > 0) || !std::isfinite(length) || Dot(normal, {d[0], d[1], d[2]}) <= 0) continue;
    d[0] = normal.x / length, d[1] = normal.y / length, d[2] = normal.z / length;
  }
}

}  // namespace

std::vector<std::pair<uint32_t, uint32_t>> BoundaryEdges(const Mesh& mesh) {
  std::vector<std::pair<uint32_t, uint32_t>> edges;
  ForEachEdge(EdgeUses(mesh), [&](const EdgeUse* use, size_t count) {
    // Only edges used by one triangle are border edges. The stored direction turns the sorted key
    // back into the triangle's own order.
    if (count != 1) return;
    uint32_t low = uint32_t(use->key >> 32), high = uint32_t(use->key);
    edges.push_back(use->forward ? std::make_pair(low, high) : std::make_pair(high, low));
  });
  return edges;
}

void DropUnusedVertices(Mesh* mesh) {
  const uint32_t n = mesh->VertexCount();
  std::vector<uint32_t> index(n, UINT32_MAX);
  // Marks the used vertices. The loop below compacts in place, which works because kept never
  // exceeds v.
  for (uint32_t v : mesh->triangles) index[v] = 0;
  uint32_t kept = 0;
  for (uint32_t v = 0; v < n; ++v) {
    if (index[v] == UINT32_MAX) continue;
    index[v] = kept;
    std::copy_n(&mesh->positions[size_t{v} * 3], 3, &mesh->positions[size_t{kept} * 3]);
    std::copy_n(&mesh->normals[size_t{v} * 3], 3, &mesh->normals[size_t{kept} * 3]);
    // colours is optional, but normals and source move with positions, so they must have one entry
    // per vertex.
    if (!mesh->colours.empty()) mesh->colours[kept] = mesh->colours[v];
    mesh->source[kept] = mesh->source[v];
    ++kept;
  }
  mesh->positions.resize(size_t{kept} * 3);
  mesh->normals.resize(size_t{kept} * 3);
  if (!mesh->colours.empty()) mesh->colours.resize(kept);
  mesh->source.resize(kept);
  // Every triangle index refers to a marked vertex, so none maps to UINT32_MAX.
  for (uint32_t& v : mesh->triangles) v = index[v];
}

Mesh BuildSurfaceMesh(const SurfacePoint* points, int32_t pgran, int32_t qgran) {
  Mesh mesh;
  // A grid needs at least two points each way to have a cell; smaller grids give an empty mesh.
  if (pgran < 2 || qgran < 2) return mesh;
  const uint32_t P = uint32_t(pgran), Q = uint32_t(qgran);
  Welds welds = WeldGrid(points, P, Q);
  mesh.triangles = GridTriangles(points, P, Q, &welds);
  mesh.heightField = IsHeightField(points, P, Q);
  // the points the triangles use, numbered in grid order
  std::vector<uint32_t> index(size_t{P} * Q, UINT32_MAX);
  // Example: if only grid points 2, 3, 7 and 8 are used, they become vertices 0 to 3 in that
  // order.
  for (uint32_t g : mesh.triangles) index[g] = 0;
  uint32_t used = 0;
  for (uint32_t& i : index)
    if (i != UINT32_MAX) i = used++;
  mesh.positions.resize(size_t{used} * 3);
  mesh.source.resize(used);
  for (uint32_t g = 0; g < P * Q; ++g) {
    if (index[g] == UINT32_MAX) continue;
    SetPosition(&mesh.positions, index[g], PointOf(points[g]));
    mesh.source[index[g]] = g;
  }
  // From here on, triangles index vertices, not grid points.
  for (uint32_t& g : mesh.triangles) g = index[g];
  ComputeNormals(&mesh);
  GridNormals(points, P, Q, &welds, &mesh);
  return mesh;
}

void ComputeNormals(Mesh* mesh) {
  std::vector<double>& n = mesh->normals;
  // Resizes normals to match positions and clears them, so no earlier normal leaks into the sums.
  n.assign(mesh->positions.size(), 0.0);
  for (size_t t = 0; t < mesh->triangles.size(); t += 3) {
    // The unnormalised cross product has length twice the triangle's area, so larger triangles
    // weigh more in each corner's sum.
    Vec area = AreaNormal(*mesh, &mesh->triangles[t]);
    for (int k = 0; k < 3; ++k) {
      double* d = &n[size_t{mesh->triangles[t + k]} * 3];
      d[0] += area.x, d[1] += area.y, d[2] += area.z;
    }
  }
  for (size_t v = 0; v < n.size(); v += 3) {
    double length = std::sqrt(n[v] * n[v] + n[v + 1] * n[v + 1] + n[v + 2] * n[v + 2]);
    // A zero sum (degenerate or cancelling triangles around the vertex) or an overflowing one is
    // not divided by.
    if (length > 0 && std::isfinite(length)) {
      n[v] /= length, n[v + 1] /= length, n[v + 2] /= length;
    } else {
      n[v] = 0, n[v + 1] = 0, n[v + 2] = 1;  // no area around it to tell
    }
  }
}

EdgeCensus CountEdges(const Mesh& mesh) {
  EdgeCensus census;
  ForEachEdge(EdgeUses(mesh), [&](const EdgeUse* use, size_t count) {
    // Each run is one undirected edge. Two uses count as shared only when they run opposite ways,
    // as consistently wound neighbours do; two uses the same way mean a flipped neighbour and
    // count as irregular.
    ++census.edges;
    if (count == 1)
      ++census.boundary;
    else if (count == 2 && use[0].forward != use[1].forward)
      ++census.shared;
    else
      ++census.irregular;
  });
  return census;
}

double Extent::Largest() const {
  double largest = 0;
  // Never negative: an all-zero Extent gives 0.
  for (int a = 0; a < 3; ++a) largest = std::max(largest, high[a] - low[a]);
  return largest;
}

Extent MeshExtent(const Mesh& mesh) {
  // An empty mesh keeps this all-zero box; otherwise the first vertex seeds both low and high.
  Extent e{{0, 0, 0}, {0, 0, 0}};
  for (size_t k = 0; k < mesh.positions.size(); k += 3) {
    for (int a = 0; a < 3; ++a) {
      double c = mesh.positions[k + a];
      e.low[a] = k == 0 ? c : std::min(e.low[a], c);
      e.high[a] = k == 0 ? c : std::max(e.high[a], c);
    }
  }
  return e;
}

double SignedVolume6(const Mesh& mesh) {
  double volume = 0;
  for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
    const uint32_t* c = &mesh.triangles[t];
    // Each term is six times the signed volume of the tetrahedron from the origin to the triangle.
    // For a closed mesh the origin's contributions cancel, so the sum does not depend on where the
    // mesh sits.
    volume += Dot(Position(mesh, c[0]), Cross(Position(mesh, c[1]), Position(mesh, c[2])));
  }
  return volume;
}

void ScaleMesh(Mesh* mesh, double factor) {
  // Normals are left unchanged.
  for (double& c : mesh->positions) c *= factor;
}

}  // namespace qurve::output
