// The 32-bit chart frame that every view style beside the specified 8-bit
// picture draws into, with its depth buffer and the scratch of a drawing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/frame.h"
#include "runtime/block.h"

namespace qurve {

// The three colours of the chart as 0xFFRRGGBB.
struct ChartColours {
  uint32_t background;
  uint32_t grid;
  uint32_t wire;
};

// The colours for paper: a white background, and the grid and wire as dark
// as they must be to print clearly on it, at least 4.5 : 1 against white
// (the contrast asked of text). A lighter colour keeps its hue and is
// darkened just to that; a darker one stays as it is.
ChartColours PaperColours(const ChartColours& screen);

// The colours of `count` frame indices (0 background, 1 grid, 2 wire; any
// other as the background).
void ExpandIndices(const uint8_t* indices, size_t count, const ChartColours& colours,
                   uint32_t* out);

// A 32-bit chart frame (0xFFRRGGBB per pixel, rows top first) with a depth
// buffer of 1 / depth per pixel (0: nothing there, larger: nearer). The width
// is rounded up to a multiple of 4 as the 8-bit frame's, so both frames place
// the picture alike; clientWidth is the part that is shown. The buffers hold
// kFramePadding pixels more than width x height, which the fill reads and
// writes back unchanged.
struct Frame32 {
  int32_t width = 0;
  int32_t height = 0;
  int32_t clientWidth = 0;
  uint32_t* pixels = nullptr;
  float* depth = nullptr;
  Block pixelBlock;
  Block depthBlock;
  Block vertexDepthBlock;   // 1 / depth of each vertex of the last drawing
  Block cellBlock;          // per pixel, the cell drawn last there (height fields)
  Block orderBlock;         // the order of the rows and columns of cells
  FrameBuffer wireFrame{};  // the wire net style draws here first
};

// Pixels beyond width x height in each buffer: a fill of four pixels at a
// time may reach three past the last one.
constexpr size_t kFramePadding = 4;

// False, frame unchanged, when the memory cannot be had; zero or negative
// sizes are ignored (false).
bool ResizeFrame32(Frame32* frame, int32_t width, int32_t height);
void FreeFrame32(Frame32* frame);

// Sets n pixels to one colour, four at a time.
void FillPixels(uint32_t* p, size_t n, uint32_t colour);

}  // namespace qurve
