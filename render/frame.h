// The chart frame: an 8-bit picture of colour indices and the line drawer
// that writes into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/block.h"

namespace qurve {

#pragma pack(push, 1)
// The bitmap header that describes the frame to whoever presents it: 8 bits
// per pixel, rows top first (negative height), three colours.
struct FrameHeader {
  uint32_t biSize;       // 40
  int32_t biWidth;       // W
  int32_t biHeight;      // -H: rows are stored top row first
  uint16_t biPlanes;     // 1
  uint16_t biBitCount;   // 8
  uint32_t biCompression;  // 0: uncompressed
  uint32_t biSizeImage;  // W x H
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;       // 3
  uint32_t biClrImportant;  // 3
};
#pragma pack(pop)
static_assert(sizeof(FrameHeader) == 40);

// A point in frame coordinates (x right, y down).
struct ProjectedPoint {
  int32_t x;
  int32_t y;
};

// The 8-bit chart frame: one colour index (0 background, 1 grid, 2 wire) per
// pixel, row 0 at the top, rows of `width` bytes; pixel (x, y) is byte
// y * width + x.
struct FrameBuffer {
  int32_t width;    // W: the client width rounded up to a multiple of 4 (0 before the first size)
  int32_t height;   // H
  uint8_t* pixels;  // W x H bytes; null while there is no frame
  // Pen state of the line drawer.
  uint8_t penColour;  // colour index written by PenTo
  bool penDown;       // false after LiftPen: the next PenTo only moves
  int32_t penX;       // current point, unclipped
  int32_t penY;
  FrameHeader header;
  Block pixelBlock;  // owns pixels
};

// A frame's row length for a shown width: rounded up to a multiple of 4.
inline int32_t RoundedFrameWidth(int32_t width) { return ((width - 1) & ~3) + 4; }

// Gives the frame a new client size. W is the width rounded up to a multiple
// of 4 (1..4 give 4, 5..8 give 8). A zero or negative width or height is
// ignored. Returns false, frame unchanged, when the memory cannot be had.
// The pixels are undefined until the next scene is drawn.
bool ResizeFrame(FrameBuffer* frame, int32_t width, int32_t height);
// Releases the pixels; the frame becomes 0 x 0.
void FreeFrame(FrameBuffer* frame);
// Every pixel to index 0 (background).
void ClearFrame(FrameBuffer* frame);
void SetPenColour(FrameBuffer* frame, uint8_t colour);
// The next PenTo only places the pen.
void LiftPen(FrameBuffer* frame);
// With the pen down, draws the segment from the current point to (x, y),
// clipped to the frame, both end points included; then (x, y) becomes the
// current point even when nothing of the segment was visible. Any int32
// coordinates are accepted; only pixels inside the frame are ever written.
void PenTo(FrameBuffer* frame, int32_t x, int32_t y);
// A polyline: LiftPen, then PenTo for each of `count` points, point k at
// points[k * stride]. The pixels and the final pen are those of these calls.
void DrawPolyline(FrameBuffer* frame, const ProjectedPoint* points, int32_t count,
                  ptrdiff_t stride);

}  // namespace qurve
