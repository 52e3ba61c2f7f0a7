/*
 * Builds 256-entry colour tables, either by mixing linearly between colours at evenly spaced stops
 * or between two given colours. It also converts map names to and from the enum by their position
 * in one name array, finds a surface's lowest and highest height, and places a height on a table
 * index. MapIndex's result indexes a table from MakeColourTable, with the range usually taken from
 * SurfaceHeightRange.
 */
#include "render/colour_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace qurve {

namespace {

// A map given by colours at evenly spaced points, interpolated linearly in
// between.
struct Stops {
  const uint32_t* colours;
  int count;
};

// The perceptually uniform map: the widely used viridis, sampled at 11
// points; linear interpolation between them keeps its lightness ramp.
constexpr uint32_t kPerceptualStops[] = {0x440154, 0x482475, 0x414487, 0x355f8d, 0x2a788e, 0x21918c,
                                         0x22a884, 0x44bf70, 0x7ad151, 0xbddf26, 0xfde725};
// A cool-to-warm diverging map (blue, light grey, red) with even lightness on
// both sides of the middle.
constexpr uint32_t kDivergingStops[] = {0x3b4cc0, 0x7b9ff9, 0xc0d4f5, 0xdddddd,
                                        0xf2cbb7, 0xee8468, 0xb40426};

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// Each channel is a rounded weighted mean: weight 0 gives a, weight equal to total gives b, and
// alpha is always opaque. Example: channels 0 and 255 at weight 128 of 255 give (32640 + 127) /
// 255 = 128.
uint32_t Mix(uint32_t a, uint32_t b, int weight, int total) {
  uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    int ca = static_cast<int>(Channel(a, shift)), cb = static_cast<int>(Channel(b, shift));
    int c = (ca * (total - weight) + cb * weight + total / 2) / total;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

// The stops need a count of at least 2. With 11 stops (10 segments), i = 128 gives scaled 1280, so
// k = 5 and rest = 5. Entry 255 gives k = 10, which is folded back to k = 9 with rest = 255, so
// the last entry is exactly the last stop.
void FillFromStops(const Stops& s, ColourTable* t) {
  const int segments = s.count - 1;
  for (int i = 0; i < 256; ++i) {
    // position i / 255 along the map, in 255ths of a segment
    int scaled = i * segments;
    int k = scaled / 255, rest = scaled % 255;
    if (k >= segments) {
      k = segments - 1;
      rest = 255;
    }
    t->entry[i] = Mix(s.colours[k], s.colours[k + 1], rest, 255);
  }
}

constexpr const char* kNames[kColourMapCount] = {"perceptual", "diverging", "configured"};

}  // namespace

ColourTable MakeColourTable(ColourMap map, uint32_t low, uint32_t high) {
  ColourTable t;
  switch (map) {
    case ColourMap::kPerceptual:
      FillFromStops({kPerceptualStops, 11}, &t);
      break;
    case ColourMap::kDiverging:
      FillFromStops({kDivergingStops, 7}, &t);
      break;
    case ColourMap::kConfigured:
      for (int i = 0; i < 256; ++i) t.entry[i] = Mix(low, high, i, 255);
      break;
  }
  return t;
}

// `map` must be a valid enum value, since it indexes kNames directly.
const char* ColourMapName(ColourMap map) { return kNames[static_cast<int>(map)]; }

// The name must not be null, because it goes straight to strcmp. On no match, *map is left
// untouched.
bool ColourMapFromName(const char* name, ColourMap* map) {
  for (int i = 0; i < kColourMapCount; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) {
      *map = static_cast<ColourMap>(i);
      return true;
    }
  }
  return false;
}

HeightRange SurfaceHeightRange(const Vertex* vertices, uint32_t count) {
  // An empty surface gives the flat range {0, 0}.
  if (count == 0) return {0, 0};
  int32_t low = vertices[0].z, high = vertices[0].z;
  for (uint32_t i = 1; i < count; ++i) {
    low = std::min(low, vertices[i].z);
    high = std::max(high, vertices[i].z);
  }
  return {double(low), double(high)};
}

HeightRange SurfaceHeightRange(const ChartScene& scene) {
  // Negative granularities count as zero points.
  const uint32_t count = uint32_t(std::max(scene.pgran, 0)) * uint32_t(std::max(scene.qgran, 0));
  if (!scene.surface) return SurfaceHeightRange(scene.vertices, count);
  double low = 0, high = 0;
  bool any = false;
  for (uint32_t k = 0; k < count; ++k) {
    if (!scene.surface[k].defined) continue;
    const double h = VertexHeight(scene, k);
    // The first defined point seeds both ends. If no point is defined, the range stays {0, 0}.
    low = any ? std::min(low, h) : h;
    high = any ? std::max(high, h) : h;
    any = true;
  }
  return {low, high};
}

// Heights outside the range clamp to 0 or 255. Diverging example: range {-10, 40} gives m = 40,
// and z = -10 gives f = 0.375, so 0.375 × 255 + 0.5 = 96.1 gives index 96. Otherwise, range {0,
// 100} with z = 25 gives 64.
int MapIndex(ColourMap map, HeightRange range, double z) {
  double f;
  if (map == ColourMap::kDiverging) {
    double m = std::max(std::fabs(double(range.low)), std::fabs(double(range.high)));
    f = m > 0 ? 0.5 + z / (2 * m) : 0.5;
  } else {
    double span = range.high - range.low;
    f = span > 0 ? (z - range.low) / span : 0.5;
  }
  return std::clamp(static_cast<int>(f * 255 + 0.5), 0, 255);
}

}  // namespace qurve
