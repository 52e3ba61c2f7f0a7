// The cells of a height field painted in a given order, four pixels at a
// time, each wire segment after the later of its cells, and the base grid
// over them, judged against the cell drawn last at each pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/depth_lines.h"
#include "render/raster.h"
#include "render/scene.h"

namespace qurve::styled {

// Four 32-bit lanes for the compiler's own vector operations, which it
// turns into the best instructions of the processor a clone is made for.
typedef int32_t Lanes __attribute__((vector_size(16)));

// The order of the cells: rows of cells (by seq over q) and columns of cells.
struct CellOrder {
  const int32_t *rowSeq, *rowPos, *colSeq, *colPos;
};

// The pixels of every short segment, as address offsets from its start in
// a frame of a given row length: the wire of a fine grid is nearly all
// segments of a few pixels, whose StepLine pattern depends only on (dx, dy).
struct ShortSegments {
  static constexpr int32_t kReach = 7;  // |dx|, |dy| up to this
  static constexpr int32_t kSide = 2 * kReach + 1;
  static constexpr int32_t kMost = kReach + 1;  // pixels of one segment
  int32_t offsets[kSide * kSide][kMost];

  void Prepare(const Target& t) {
    for (int32_t dy = -kReach; dy <= kReach; ++dy)
      for (int32_t dx = -kReach; dx <= kReach; ++dx) {
        int32_t* o = offsets[(dy + kReach) * kSide + dx + kReach];
        int32_t n = 0;
        // StepLine from (kReach, kReach) in a frame of this row length
        StepLine<false>(t, kReach, kReach, kReach + dx, kReach + dy, 0.0f, 0.0f,
                        [&](int32_t x, int32_t y, size_t, float) {
                          o[n++] = (y - kReach) * t.w + (x - kReach);
                        });
        // the rest repeat the first pixel, so that every segment is drawn
        // by the same eight stores
        while (n < kMost) o[n++] = 0;
      }
  }
  // False when the segment is not short.
  bool Draw(const Target& t, ProjectedPoint a, ProjectedPoint b, uint32_t colour) const {
    int32_t dx = b.x - a.x, dy = b.y - a.y;
    if (uint32_t(dx + kReach) >= uint32_t(kSide) || uint32_t(dy + kReach) >= uint32_t(kSide))
      return false;
    const int32_t* o = offsets[(dy + kReach) * kSide + dx + kReach];
    uint32_t* q = t.pixels + ptrdiff_t{a.y} * t.w + a.x;
    for (int32_t k = 0; k < kMost; ++k) q[o[k]] = colour;
    return true;
  }
};

// Everything drawn in painter's order comes from this: the frame, the order,
// what a cell is filled with and whether its outline is drawn.
struct Painter {
  Target t;
  const ChartScene* scene;
  const float* w;
  CellOrder order;
  const uint32_t* colours;  // per cell, row by row (without outlines)
  uint32_t fill;            // every cell's colour with outlines
  uint32_t wire;
  bool outlines;  // hidden lines: each cell's wire after its fill
  const ShortSegments* shortSegments;
  bool inside;  // every vertex lies inside the frame
};

// Draws the cells far to near into the rows top..bottom - 1 of the frame.
// With outlines, every wire segment is drawn right after the later of its
// two cells (or its only one), in the wire net's direction, so that later,
// nearer cells cover what they hide.
void PaintCells(const Painter& pt, int32_t top, int32_t bottom);

// The base grid and axes over cells drawn in painter's order, in the rows
// top..bottom - 1: a pixel shows where the line is not behind the cell drawn
// there, judged as the depth buffer judges it; a wire pixel stays (the wire
// is drawn over the grid).
// The cell marks need no clearing: a mark names the cell drawn last there
// exactly when that cell covers the pixel in this drawing.
void PaintSceneLines(const Painter& pt, const ViewTrig& trig, uint32_t colour, int32_t top,
                     int32_t bottom);

}  // namespace qurve::styled
