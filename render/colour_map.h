// Colour maps: heights to colours for the shaded view and its colour bar,
// and where a height lies on a map.
#pragma once

#include <cstdint>

#include "render/scene.h"

namespace qurve {

enum class ColourMap : uint8_t {
  kPerceptual,  // dark violet through blue and green to yellow; even steps look even
  kDiverging,   // blue through light grey to red, grey at the middle height
  kConfigured,  // from the grid colour to the wire colour
};
constexpr int kColourMapCount = 3;

// 256 colours 0xFFRRGGBB from the low end of the map to its high end. The
// configured map is made from `low` and `high` (0xFFRRGGBB); the others
// ignore them.
struct ColourTable {
  uint32_t entry[256];
};
ColourTable MakeColourTable(ColourMap map, uint32_t low, uint32_t high);

// The name used on the command line and in the settings ("perceptual",
// "diverging", "configured"); false for an unknown name.
const char* ColourMapName(ColourMap map);
bool ColourMapFromName(const char* name, ColourMap* map);

// The lowest and highest height of the surface in vertex units: (z - the
// middle height) x 128, fractions kept.
struct HeightRange {
  double low;
  double high;
};
HeightRange SurfaceHeightRange(const Vertex* vertices, uint32_t count);
// From the full-precision surface when the scene has one (its defined
// points only), else from the vertices.
HeightRange SurfaceHeightRange(const ChartScene& scene);

// A vertex's height in vertex units: from the full-precision surface when
// the scene has one, else its record's z.
inline double VertexHeight(const ChartScene& scene, size_t k) {
  return scene.surface ? (scene.surface[k].z - scene.zmid) * 128 : double(scene.vertices[k].z);
}

// Where a height lies on the colour map, 0..255. The diverging map is
// centred on the middle height (z = 0) and spans the larger of the two
// sides; the others span low..high. A flat surface lies at the map's middle.
int MapIndex(ColourMap map, HeightRange range, double z);

}  // namespace qurve
