// Whether a mesh runs into itself: triangles sorted into the cells of a
// uniform grid, each pair that shares a cell and no vertex tested once.
#include <algorithm>
#include <cmath>

#include "output/solid.h"
#include "output/vec3.h"

namespace qurve::output {

namespace {

using namespace vec3;

// Each triangle keeps its corners together with its axis-aligned bounding box (low and high
// corners). The box serves both the cheap overlap test and the choice of grid cells the triangle
// is sorted into.
struct Triangle {
  Vec p[3];
  Vec low, high;
};

// Closeness allowed in the tests, as parts of the lengths involved: pairs
// that touch count as meeting.
constexpr double kSlack = 1e-9;

double Length(Vec v) { return std::sqrt(Dot(v, v)); }

// 2D: where c lies from the line a-b.
double Side(double ax, double ay, double bx, double by, double cx, double cy) {
  // Twice the signed area of the triangle a, b, c. It is positive when c lies to the left of a→b:
  // a=(0,0), b=(1,0), c=(0,1) gives 1·1 − 0·0 = 1.
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// A segment and a triangle in the plane that holds both, projected along the
// plane's largest normal component.
bool MeetInPlane(Vec s0, Vec s1, const Triangle& t, Vec normal) {
  // The axis where the normal is largest is dropped, so the projected triangle keeps the most area
  // and does not collapse into a line.
  const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  auto flat = [&](Vec v, double* u, double* w) {
    if (az >= ax && az >= ay)
      *u = v.x, *w = v.y;
    else if (ay >= ax)
      *u = v.x, *w = v.z;
    else
      *u = v.y, *w = v.z;
  };
  double u[3], w[3], su0, sw0, su1, sw1;
  for (int k = 0; k < 3; ++k) flat(t.p[k], &u[k], &w[k]);
  flat(s0, &su0, &sw0);
  flat(s1, &su1, &sw1);
  const double area = Side(u[0], w[0], u[1], w[1], u[2], w[2]);
  // The slack scales with the projected triangle's doubled area. The 1e-300 keeps it above zero
  // when that area is zero.
  const double slack = kSlack * std::fabs(area) + 1e-300;
  // Each edge's side is multiplied by the winding's sign, so the test works for either winding. A
  // point counts as inside unless it lies beyond some edge by more than the slack.
  auto inside = [&](double pu, double pw) {
    double s = area > 0 ? 1 : -1;
    for (int k = 0; k < 3; ++k)
      if (s * Side(u[k], w[k], u[(k + 1) % 3], w[(k + 1) % 3], pu, pw) < -slack) return false;
    return true;
  };
  // An endpoint inside the triangle means they meet. Otherwise the segment can only meet the
  // triangle by crossing one of its edges.
  if (inside(su0, sw0) || inside(su1, sw1)) return true;
  for (int k = 0; k < 3; ++k) {
    const int m = (k + 1) % 3;
    double d1 = Side(su0, sw0, su1, sw1, u[k], w[k]), d2 = Side(su0, sw0, su1, sw1, u[m], w[m]);
    double d3 = Side(u[k], w[k], u[m], w[m], su0, sw0), d4 = Side(u[k], w[k], u[m], w[m], su1, sw1);
    // This is a proper or touching crossing: the edge's ends lie on opposite sides of (or on) the
    // segment's line, and the segment's ends lie likewise about the edge's line.
    if (d1 * d2 <= slack && d3 * d4 <= slack) return true;
  }
  return false;
}

// The closed segment s0-s1 against the closed triangle.
bool SegmentMeets(Vec s0, Vec s1, const Triangle& t) {
  // This is the Möller–Trumbore test. A det near zero, relative to the three lengths, means the
  // segment runs parallel to the triangle's plane.
  const Vec dir = s1 - s0, e1 = t.p[1] - t.p[0], e2 = t.p[2] - t.p[0];
  const Vec h = Cross(dir, e2);
  const double det = Dot(e1, h);
  const double scale = Length(dir) * Length(e1) * Length(e2);
  if (std::fabs(det) <= kSlack * scale) {
    const Vec normal = Cross(e1, e2);
    const double n = Length(normal);
    // A triangle with a zero or not-a-number normal has no plane, so it meets nothing.
    if (!(n > 0)) return false;
    const double reach = kSlack * (Length(e1) + Length(e2));
    // Both endpoints must lie within `reach` of the plane for the segment to count as lying in it.
    if (std::fabs(Dot(s0 - t.p[0], normal)) / n > reach ||
        std::fabs(Dot(s1 - t.p[0], normal)) / n > reach)
      return false;  // parallel beside the plane
    return MeetInPlane(s0, s1, t, normal);
  }
  const double f = 1 / det;
  const Vec s = s0 - t.p[0];
  // u and v are the hit point's barycentric coordinates, and `along` is its place on the segment
  // (0 at s0, 1 at s1). Every bound is widened by kSlack so that touching counts as meeting.
  const double u = f * Dot(s, h);
  if (u < -kSlack || u > 1 + kSlack) return false;
  const Vec q = Cross(s, e1);
  const double v = f * Dot(dir, q);
  if (v < -kSlack || u + v > 1 + kSlack) return false;
  const double along = f * Dot(e2, q);
  return along >= -kSlack && along <= 1 + kSlack;
}

// Two triangles meet when an edge of one meets the other.
bool TrianglesMeet(const Triangle& a, const Triangle& b) {
  // Edges are tested both ways: a triangle may pierce the other without any of the other's edges
  // crossing it.
  for (int k = 0; k < 3; ++k) {
    if (SegmentMeets(a.p[k], a.p[(k + 1) % 3], b)) return true;
    if (SegmentMeets(b.p[k], b.p[(k + 1) % 3], a)) return true;
  }
  return false;
}

bool BoxesMeet(const Triangle& a, const Triangle& b, double slack) {
  return a.low.x <= b.high.x + slack && b.low.x <= a.high.x + slack &&
         a.low.y <= b.high.y + slack && b.low.y <= a.high.y + slack &&
         a.low.z <= b.high.z + slack && b.low.z <= a.high.z + slack;
}

// Triangles are compared by vertex index, not by position. Neighbours that share a corner touch by
// construction and are skipped.
bool ShareVertex(const uint32_t* a, const uint32_t* b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a[i] == b[j]) return true;
  return false;
}

// A grid cell's coordinates packed into one number, 21 bits each.
struct CellEntry {
  uint64_t cell;
  uint32_t triangle;
};

struct CellGrid {
  Vec origin;
  double size;
  // The cast truncates, so v−o = 2.5 with size 1 gives cell 2. Clamping keeps each coordinate
  // within the 21 bits Pack gives it.
  uint64_t Coord(double v, double o) const {
    return static_cast<uint64_t>(std::clamp((v - o) / size, 0.0, double((1 << 21) - 1)));
  }
  void Range(const Triangle& t, uint64_t (&lo)[3], uint64_t (&hi)[3]) const {
    lo[0] = Coord(t.low.x, origin.x), lo[1] = Coord(t.low.y, origin.y);
    lo[2] = Coord(t.low.z, origin.z);
    hi[0] = Coord(t.high.x, origin.x), hi[1] = Coord(t.high.y, origin.y);
    hi[2] = Coord(t.high.z, origin.z);
  }
};
// x takes bits 42–62, y bits 21–41 and z bits 0–20. Entries of the same cell therefore sort next
// to each other.
uint64_t Pack(uint64_t x, uint64_t y, uint64_t z) { return x << 42 | y << 21 | z; }

// meanSide is the mean of every box's largest side. Boxes with largest sides 1 and 3 give 2.
std::vector<Triangle> TrianglesOf(const Mesh& mesh, double* meanSide) {
  std::vector<Triangle> triangles(mesh.TriangleCount());
  double sides = 0;
  for (size_t t = 0; t < triangles.size(); ++t) {
    Triangle& tri = triangles[t];
    for (int k = 0; k < 3; ++k) tri.p[k] = Position(mesh, mesh.triangles[t * 3 + k]);
    tri.low = {std::min({tri.p[0].x, tri.p[1].x, tri.p[2].x}),
               std::min({tri.p[0].y, tri.p[1].y, tri.p[2].y}),
               std::min({tri.p[0].z, tri.p[1].z, tri.p[2].z})};
    tri.high = {std::max({tri.p[0].x, tri.p[1].x, tri.p[2].x}),
                std::max({tri.p[0].y, tri.p[1].y, tri.p[2].y}),
                std::max({tri.p[0].z, tri.p[1].z, tri.p[2].z})};
    Vec d = tri.high - tri.low;
    sides += std::max({d.x, d.y, d.z});
  }
  *meanSide = triangles.empty() ? 0 : sides / triangles.size();
  return triangles;
}

}  // namespace

bool SelfIntersects(const Mesh& mesh) {
  double meanSide;
  std::vector<Triangle> triangles = TrianglesOf(mesh, &meanSide);
  if (triangles.size() < 2) return false;
  const Extent extent = MeshExtent(mesh);
  const double largest = extent.Largest();
  // The cell is at least the mean triangle size, so most triangles span few cells. It is at least
  // largest/2^20, so the extent fits in 21 bits. The 1e-300 keeps it above zero for a mesh of no
  // extent.
  CellGrid grid{{extent.low[0], extent.low[1], extent.low[2]},
                std::max({meanSide, largest / double(1 << 20), 1e-300})};
  std::vector<CellEntry> entries;
  entries.reserve(triangles.size() * 4);
  for (uint32_t t = 0; t < triangles.size(); ++t) {
    uint64_t lo[3], hi[3];
    grid.Range(triangles[t], lo, hi);
    // Each triangle is entered in every cell its bounding box covers.
    for (uint64_t x = lo[0]; x <= hi[0]; ++x)
      for (uint64_t y = lo[1]; y <= hi[1]; ++y)
        for (uint64_t z = lo[2]; z <= hi[2]; ++z) entries.push_back({Pack(x, y, z), t});
  }
  std::sort(entries.begin(), entries.end(),
            [](const CellEntry& a, const CellEntry& b) { return a.cell < b.cell; });
  const double slack = kSlack * largest;
  for (size_t start = 0; start < entries.size();) {
    size_t end = start + 1;
    while (end < entries.size() && entries[end].cell == entries[start].cell) ++end;
    for (size_t i = start; i < end; ++i) {
      for (size_t j = i + 1; j < end; ++j) {
        const uint32_t a = entries[i].triangle, b = entries[j].triangle;
        // a pair is tested only in the first cell both lie in
        uint64_t la[3], ha[3], lb[3], hb[3];
        grid.Range(triangles[a], la, ha);
        grid.Range(triangles[b], lb, hb);
        // The componentwise maximum of the two low cells is the first cell both share. A spanning
        // x cells 2–4 and b spanning 3–5 meet first at x cell 3, so a pair sharing several cells
        // is tested once.
        if (Pack(std::max(la[0], lb[0]), std::max(la[1], lb[1]), std::max(la[2], lb[2])) !=
            entries[start].cell)
          continue;
        if (ShareVertex(&mesh.triangles[size_t{a} * 3], &mesh.triangles[size_t{b} * 3])) continue;
        // The box test, widened by a slack relative to the mesh's largest extent, rejects most
        // pairs before the exact edge tests run.
        if (BoxesMeet(triangles[a], triangles[b], slack) &&
            TrianglesMeet(triangles[a], triangles[b]))
          return true;
      }
    }
    start = end;
  }
  return false;
}

}  // namespace qurve::output
