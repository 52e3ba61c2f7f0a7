// The lighting of the shaded style: a cell's colour from its height on the
// colour map, darkened by the angle at which the viewer sees it; whole rows
// of cells four at a time with SSE.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render/colour_map.h"
#include "render/scene.h"

namespace qurve::styled {

// The lit colour of a cell: the map's colour for the cell's mean height,
// times 0.25 + 0.75 |cos| of the angle between the cell's normal and the
// direction towards the viewer (both sides of the surface are lit alike).
struct Shader {
  const ColourTable* table;
  ColourMap map;
  HeightRange range;
  float lx, ly, lz;  // unit vector towards the viewer
  // MapIndex(z) is near (z - base) x step + 0.5
  double base = 0, step = 0;
  // The heights from the full-precision surface (VertexHeight) when the
  // scene has one: the vertices' records give the light alone then.
  const ChartScene* scene = nullptr;

  // Sets base and step for the map and the range.
  void Prepare();

  // MapIndex without its division: the product decides unless it lies
  // within rounding of a step between two indices, where MapIndex does.
  int Index(double z) const {
    double v = step == 0 ? 128.0 : (double(z) - base) * step + 0.5;
    if (!(v >= 0 && v < 256)) return MapIndex(map, range, z);
    int whole = static_cast<int>(v);  // v >= 0: the floor
    double rest = v - whole;
    if (rest < 1e-9 || rest > 1 - 1e-9) return MapIndex(map, range, z);
    return std::min(whole, 255);
  }

  static int32_t MeanHeight(const Vertex& v00, const Vertex& v10, const Vertex& v01,
                            const Vertex& v11) {
    return static_cast<int32_t>((int64_t{v00.z} + v10.z + v01.z + v11.z) / 4);
  }

  // The light in 1/256 (64..256) for a normal.
  uint32_t Light(float nx, float ny, float nz) const {
    float nn = nx * nx + ny * ny + nz * nz;
    float cosine = nn > 0 ? std::fabs(nx * lx + ny * ly + nz * lz) / std::sqrt(nn) : 1.0f;
    return uint32_t(64.0f + 192.0f * (cosine < 1.0f ? cosine : 1.0f) + 0.5f);
  }

  // Whole channels times the light, rounded, in integers.
  static uint32_t Lit(uint32_t c, uint32_t light) {
    uint32_t r = (((c >> 16) & 0xFF) * light + 128) >> 8,
             g = (((c >> 8) & 0xFF) * light + 128) >> 8, b = ((c & 0xFF) * light + 128) >> 8;
    return 0xFF000000u | r << 16 | g << 8 | b;
  }

  // The difference of two coordinates, in 64 bits: coordinates may lie at
  // both ends of the 32-bit range (a value too large to store lands at its
  // lower end).
  static float Difference(int32_t a, int32_t b) { return float(int64_t{a} - b); }

  uint32_t CellColour(const Vertex& v00, const Vertex& v10, const Vertex& v01, const Vertex& v11,
                      double mean) const {
    float ax = Difference(v11.x, v00.x), ay = Difference(v11.y, v00.y),
          az = Difference(v11.z, v00.z);
    float bx = Difference(v01.x, v10.x), by = Difference(v01.y, v10.y),
          bz = Difference(v01.z, v10.z);
    float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    return Lit(table->entry[Index(mean)], Light(nx, ny, nz));
  }

  // The colour of the cell whose corners are the vertices k00, k10 (next in
  // p), k01 and k11 (next in q) of the scene's grid; its height the mean of
  // the corners' heights.
  uint32_t CellColourAt(const Vertex* v, size_t k00, size_t k10, size_t k01, size_t k11) const {
    const double mean = scene ? (VertexHeight(*scene, k00) + VertexHeight(*scene, k10) +
                                 VertexHeight(*scene, k01) + VertexHeight(*scene, k11)) /
                                    4
                              : double(MeanHeight(v[k00], v[k10], v[k01], v[k11]));
    return CellColour(v[k00], v[k10], v[k01], v[k11], mean);
  }

  // Words of scratch AllColours needs for a grid pgran wide.
  static size_t ScratchWords(int32_t pg) { return 10 * (size_t(pg) + 4) + 2; }

  // CellColourAt of every cell of the pgran x qg grid from the scene's row
  // j0, row by row into `out`, four cells at a time with the same operations
  // on the same values. `scratch` holds ScratchWords: two grid rows, an
  // array per axis, and their heights.
  void AllColours(const Vertex* vertices, int32_t j0, int32_t pg, int32_t qg, int32_t* scratch,
                  uint32_t* out) const;

  // Cells i..i + 3 from the coordinates of their upper and lower grid rows
  // (x, y, z arrays `stride` apart) and, with a surface, their heights; the
  // first `count` of them into out.
  void FourColours(const int32_t* upper, const int32_t* lower, const double* upperHeights,
                   const double* lowerHeights, size_t stride, uint32_t* out, int32_t count) const;
};

}  // namespace qurve::styled
