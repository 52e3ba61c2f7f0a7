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

// The lowest and highest z of the vertices (vertex units).
struct HeightRange {
  int32_t low;
  int32_t high;
};
HeightRange SurfaceHeightRange(const Vertex* vertices, uint32_t count);

// Where a height lies on the colour map, 0..255. The diverging map is
// centred on the middle height (z = 0) and spans the larger of the two
// sides; the others span low..high. A flat surface lies at the map's middle.
int MapIndex(ColourMap map, HeightRange range, int32_t z);

}  // namespace qurve
