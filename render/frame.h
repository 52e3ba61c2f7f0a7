// The chart frame: an 8-bit picture of colour indices and the line drawer
// that writes into it.
#pragma once

#include <cstdint>

#include "config/settings.h"

namespace qurve {

// The 8-bit chart frame: one colour index (0 background, 1 grid, 2 wire) per
// pixel, row 0 at the top, rows of `width` bytes.
struct FrameBuffer {
  int32_t width;    // W: the client width rounded up to a multiple of 4 (0 before the first size)
  int32_t height;   // H
  uint8_t* pixels;  // W x H bytes; null while there is no frame
  // Pen state of the line drawer.
  uint8_t penColour;  // colour index written by PenTo
  bool penDown;       // false after LiftPen: the next PenTo only moves
  int32_t penX;       // last pen position, frame pixels
  int32_t penY;
};

// Gives the frame a new size: width rounded up to a multiple of 4. A zero or
// negative width or height is ignored. Returns false (frame unchanged) when
// the memory cannot be had. The new frame is cleared to the background.
bool ResizeFrame(FrameBuffer* frame, int32_t width, int32_t height);
// Releases the pixels; the frame becomes 0 x 0.
void FreeFrame(FrameBuffer* frame);
// Every pixel to the background index.
void ClearFrame(FrameBuffer* frame);
void SetPenColour(FrameBuffer* frame, uint8_t colour);
// The next PenTo moves without drawing.
void LiftPen(FrameBuffer* frame);
// Draws from the pen to (x, y) when the pen is down, then puts the pen down
// at (x, y). Only pixels inside the frame are written.
void PenTo(FrameBuffer* frame, int32_t x, int32_t y);

// The frame's colour table (RGB of indices 0..2) comes from configBlock.palette.

}  // namespace qurve
