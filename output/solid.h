// A printable solid from a surface mesh: closed, manifold, facing outwards.
#pragma once

#include "output/mesh.h"

namespace qurve::output {

enum class SolidStatus {
  kOk,
  kEmpty,             // no triangle to make a solid of
  kBadThickness,      // not a positive finite number
  kOneSided,          // the surface has no consistent inside and outside
  kSelfIntersecting,  // the surface or its thickened shell runs into itself
  kTooThick,          // the shell folds over where the surface bends more sharply
  kNoRoom,            // the thickness alone is as large as the size asked for
  kNoExtent,          // the surface has no size to scale (one point, or not finite)
};
// The reason as the messages say it.
const char* SolidStatusText(SolidStatus status);

// A closed, manifold solid from a surface mesh. A height field gets walls
// along its border down to a flat base `thickness` below its lowest point,
// under it the same triangles facing down. Any other surface is thickened
// along its vertex normals into a shell: a closed surface inwards by
// `thickness` (its outside stays where it is), an open one by half the
// thickness to each side with a wall along its border. A shell that would run
// into itself is refused. A vertex where the surface touches itself only at
// that point (two cells meeting at a corner) would leave a non-manifold
// solid: the triangles around it are left out first. Colours and sources
// carry over from the vertex each new vertex was made from.
SolidStatus MakeSolid(const Mesh& surface, double thickness, Mesh* solid);

// Whether two triangles of the mesh that share no vertex cross or touch.
bool SelfIntersects(const Mesh& mesh);

// What a model file holds: the surface, or a solid, in formula units or
// scaled.
struct ModelShape {
  // > 0: the model is scaled so that its largest extent (the solid's, base
  // or shell included) is this long, in the file's units (millimetres for a
  // printer); 0: the formula's units.
  double size = 0;
  // > 0: a solid (MakeSolid) this thick, in the file's units.
  double thickness = 0;
};
SolidStatus ShapeModel(const Mesh& surface, const ModelShape& shape, Mesh* model);

}  // namespace qurve::output
