#include "output/solid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "output/vec3.h"

namespace qurve::output {

namespace {

using namespace vec3;

// Vertices with more than one border edge leaving them: there the surface
// touches itself at one point, and walls along both borders would meet in
// one edge. The triangles around such vertices go, until none is left.
void RemovePinches(Mesh* mesh) {
  for (;;) {
    std::vector<uint8_t> leaving(mesh->VertexCount(), 0);
    bool pinched = false;
    for (const auto& [from, to] : BoundaryEdges(*mesh)) pinched |= ++leaving[from] > 1;
    if (!pinched) return;
    std::vector<uint32_t> kept;
    for (size_t t = 0; t < mesh->triangles.size(); t += 3) {
      const uint32_t* c = &mesh->triangles[t];
      if (leaving[c[0]] > 1 || leaving[c[1]] > 1 || leaving[c[2]] > 1) continue;
      kept.insert(kept.end(), c, c + 3);
    }
    mesh->triangles = std::move(kept);
    DropUnusedVertices(mesh);
  }
}

void FlipTriangles(Mesh* mesh) {
  for (size_t t = 0; t < mesh->triangles.size(); t += 3)
    std::swap(mesh->triangles[t + 1], mesh->triangles[t + 2]);
}

// The solid between two layers of the same triangles: the outer one as the
// surface runs, the inner one (vertices n..2n-1) turned over, and a wall of
// two triangles along every border edge.
Mesh JoinLayers(const Mesh& surface, const std::vector<double>& outer,
                const std::vector<double>& inner) {
  const uint32_t n = surface.VertexCount();
  Mesh solid;
  solid.positions = outer;
  solid.positions.insert(solid.positions.end(), inner.begin(), inner.end());
  solid.source = surface.source;
  solid.source.insert(solid.source.end(), surface.source.begin(), surface.source.end());
  if (!surface.colours.empty()) {
    solid.colours = surface.colours;
    solid.colours.insert(solid.colours.end(), surface.colours.begin(), surface.colours.end());
  }
  solid.triangles = surface.triangles;
  for (size_t t = 0; t < surface.triangles.size(); t += 3) {
    const uint32_t* c = &surface.triangles[t];
    solid.triangles.insert(solid.triangles.end(), {c[0] + n, c[2] + n, c[1] + n});
  }
  for (const auto& [u, v] : BoundaryEdges(surface))
    solid.triangles.insert(solid.triangles.end(), {v, u, u + n, v, u + n, v + n});
  ComputeNormals(&solid);
  return solid;
}

// Each vertex moved along its normal by `distance`.
std::vector<double> Offset(const Mesh& mesh, double distance) {
  std::vector<double> moved(mesh.positions.size());
  for (size_t k = 0; k < moved.size(); ++k)
    moved[k] = mesh.positions[k] + distance * mesh.normals[k];
  return moved;
}

// Every triangle of a moved layer still faces the way the surface's does:
// where the offset goes past the surface's bend, triangles turn over.
bool KeepsFacing(const Mesh& surface, const std::vector<double>& layer) {
  Mesh moved;
  moved.positions = layer;
  for (size_t t = 0; t < surface.triangles.size(); t += 3) {
    const uint32_t* c = &surface.triangles[t];
    if (!(Dot(AreaNormal(surface, c), AreaNormal(moved, c)) > 0)) return false;
  }
  return true;
}

SolidStatus HeightFieldSolid(Mesh top, double thickness, Mesh* solid) {
  double area = 0;
  for (size_t t = 0; t < top.triangles.size(); t += 3) area += AreaNormal(top, &top.triangles[t]).z;
  if (area < 0) FlipTriangles(&top);
  double lowest = MeshExtent(top).low[2];
  std::vector<double> base = top.positions;
  for (size_t k = 2; k < base.size(); k += 3) base[k] = lowest - thickness;
  *solid = JoinLayers(top, top.positions, base);
  return SolidStatus::kOk;
}

SolidStatus ShellSolid(Mesh surface, double thickness, Mesh* solid) {
  const EdgeCensus census = CountEdges(surface);
  if (census.irregular > 0) return SolidStatus::kOneSided;
  const bool closed = census.boundary == 0;
  if (closed && SignedVolume6(surface) < 0) {
    FlipTriangles(&surface);
    ComputeNormals(&surface);
  }
  // a closed surface keeps its outside; an open one grows to both sides
  const double out = closed ? 0 : thickness / 2, in = closed ? -thickness : -thickness / 2;
  std::vector<double> outer = Offset(surface, out), inner = Offset(surface, in);
  if (!KeepsFacing(surface, outer) || !KeepsFacing(surface, inner)) return SolidStatus::kTooThick;
  *solid = JoinLayers(surface, outer, inner);
  if (SelfIntersects(*solid)) return SolidStatus::kSelfIntersecting;
  return SolidStatus::kOk;
}

}  // namespace

const char* SolidStatusText(SolidStatus status) {
  static const char* const kTexts[] = {
      "the solid was made",
      "there is no cell to make a solid of: every cell touches an undefined point",
      "the thickness must be a positive number",
      "the surface is one-sided or meets itself along an edge, so it has no inside to fill",
      "the surface or its thickened shell runs into itself, so no printable solid can be made of "
      "it",
      "the thickness is too large where the surface bends: its shell would fold over",
      "the thickness alone is as large as the size asked for",
      "the surface has no extent to scale (a single point, or coordinates that are not finite)",
  };
  return kTexts[static_cast<int>(status)];
}

SolidStatus MakeSolid(const Mesh& surface, double thickness, Mesh* solid) {
  if (!(thickness > 0) || !std::isfinite(thickness)) return SolidStatus::kBadThickness;
  Mesh top = surface;
  RemovePinches(&top);
  if (top.TriangleCount() == 0) return SolidStatus::kEmpty;
  SolidStatus status = top.heightField ? HeightFieldSolid(std::move(top), thickness, solid)
                                       : ShellSolid(std::move(top), thickness, solid);
  return status;
}

SolidStatus ShapeModel(const Mesh& surface, const ModelShape& shape, Mesh* model) {
  if (surface.TriangleCount() == 0) return SolidStatus::kEmpty;
  const bool solid = shape.thickness != 0;
  if (!(shape.size > 0)) {
    if (!solid) *model = surface;
    return solid ? MakeSolid(surface, shape.thickness, model) : SolidStatus::kOk;
  }
  const double extent = MeshExtent(surface).Largest();
  if (!(extent > 0) || !std::isfinite(extent)) return SolidStatus::kNoExtent;
  double factor = shape.size / extent;
  // A base or shell adds about the same length at any scale: a few rounds
  // find the scale at which the whole solid has the size asked for.
  for (int round = 0;; ++round) {
    Mesh scaled = surface;
    ScaleMesh(&scaled, factor);
    if (!solid) {
      *model = std::move(scaled);
      return SolidStatus::kOk;
    }
    if (SolidStatus status = MakeSolid(scaled, shape.thickness, model); status != SolidStatus::kOk)
      return status;
    const double reached = MeshExtent(*model).Largest();
    if (std::fabs(reached - shape.size) <= 1e-9 * shape.size) return SolidStatus::kOk;
    if (round == 4) {
      ScaleMesh(model, shape.size / reached);
      return SolidStatus::kOk;
    }
    const double added = reached - factor * extent;
    if (added >= shape.size) return SolidStatus::kNoRoom;
    factor = (shape.size - added) / extent;
  }
}

}  // namespace qurve::output
