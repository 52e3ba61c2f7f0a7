// Colour maps: heights to colours for the shaded view and its colour bar.
#pragma once

#include <cstdint>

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

}  // namespace qurve
