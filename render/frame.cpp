#include "render/frame.h"

#include <cstring>

namespace qurve {

namespace {

constexpr int32_t kPenUp = INT32_MIN;

void SetHeader(FrameHeader* h, int32_t width, int32_t height) {
  *h = FrameHeader{40, width, -height, 1, 8, 0, static_cast<uint32_t>(width) * height, 0, 0, 3, 3};
}

// A segment in 64-bit coordinates, so that differences of any two int32
// points are exact.
struct Segment {
  int64_t x0, y0, x1, y1;
};

// trunc(a * b / c): the product is formed exactly before the division, which
// truncates toward zero.
inline int64_t MulDivTrunc(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

// The four clipping steps, each boundary tested once, in this order: start
// against x, end against x, start against y, end against y. A segment that
// misses the frame is dropped (false). Afterwards both points lie inside.
bool ClipSegment(Segment* s, int64_t w, int64_t h) {
  if (s->x0 < 0) {
    if (s->x1 < 0) return false;
    s->y0 += MulDivTrunc(0 - s->x0, s->y1 - s->y0, s->x1 - s->x0);
    s->x0 = 0;
  } else if (s->x0 >= w) {
    if (s->x1 >= w) return false;
    s->y0 += MulDivTrunc(w - 1 - s->x0, s->y1 - s->y0, s->x1 - s->x0);
    s->x0 = w - 1;
  }
  if (s->x1 < 0) {
    s->y1 += MulDivTrunc(0 - s->x1, s->y1 - s->y0, s->x1 - s->x0);
    s->x1 = 0;
  } else if (s->x1 >= w) {
    s->y1 += MulDivTrunc(w - 1 - s->x1, s->y1 - s->y0, s->x1 - s->x0);
    s->x1 = w - 1;
  }
  if (s->y0 < 0) {
    if (s->y1 < 0) return false;
    s->x0 += MulDivTrunc(0 - s->y0, s->x1 - s->x0, s->y1 - s->y0);
    s->y0 = 0;
  } else if (s->y0 >= h) {
    if (s->y1 >= h) return false;
    s->x0 += MulDivTrunc(h - 1 - s->y0, s->x1 - s->x0, s->y1 - s->y0);
    s->y0 = h - 1;
  }
  if (s->y1 < 0) {
    s->x1 += MulDivTrunc(0 - s->y1, s->x1 - s->x0, s->y1 - s->y0);
    s->y1 = 0;
  } else if (s->y1 >= h) {
    s->x1 += MulDivTrunc(h - 1 - s->y1, s->x1 - s->x0, s->y1 - s->y0);
    s->y1 = h - 1;
  }
  return true;
}

// Bresenham-style stepping along the major axis with a quarter-pixel error
// threshold: a minor step is taken as soon as the exact line lies a quarter
// pixel or more beyond the current minor position. Writes M + 1 pixels and
// ends exactly on the end point.
void Rasterise(const Segment& s, int32_t w, uint8_t colour, uint8_t* pixels) {
  int64_t dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  int64_t xStep = dx < 0 ? -1 : 1;
  int64_t rowStep = dy < 0 ? -int64_t{w} : int64_t{w};
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  bool alongX = adx >= ady;
  int64_t major = alongX ? adx : ady, minor = alongX ? ady : adx;
  int64_t majorStep = alongX ? xStep : rowStep, minorStep = alongX ? rowStep : xStep;
  uint8_t* p = pixels + s.y0 * w + s.x0;
  *p = colour;
  int64_t e = -major;
  for (int64_t i = 0; i < major; ++i) {
    p += majorStep;
    e += 4 * minor;
    if (e >= 0) {
      e -= 4 * major;
      p += minorStep;
    }
    *p = colour;
  }
}

}  // namespace

bool ResizeFrame(FrameBuffer* frame, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  int32_t w = ((width - 1) & ~3) + 4;
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(height);
  if (!ResizeBlock(&frame->pixelBlock, bytes)) return false;
  frame->pixels = BlockData<uint8_t>(frame->pixelBlock);
  frame->width = w;
  frame->height = height;
  SetHeader(&frame->header, w, height);
  return true;
}

void FreeFrame(FrameBuffer* frame) {
  FreeBlock(&frame->pixelBlock);
  frame->pixels = nullptr;
  frame->width = 0;
  frame->height = 0;
  SetHeader(&frame->header, 0, 0);
}

void ClearFrame(FrameBuffer* frame) {
  if (!frame->pixels) return;
  std::memset(frame->pixels, 0, static_cast<size_t>(frame->width) * frame->height);
}

void SetPenColour(FrameBuffer* frame, uint8_t colour) { frame->penColour = colour; }

void LiftPen(FrameBuffer* frame) {
  frame->penDown = false;
  frame->penX = kPenUp;
}

void PenTo(FrameBuffer* frame, int32_t x, int32_t y) {
  if (frame->penDown && frame->pixels) {
    Segment s{frame->penX, frame->penY, x, y};
    if (ClipSegment(&s, frame->width, frame->height))
      Rasterise(s, frame->width, frame->penColour, frame->pixels);
  }
  frame->penDown = true;
  frame->penX = x;
  frame->penY = y;
}

uint32_t FrameColour(int index) {
  const PaletteEntry& e = configBlock.palette[index];
  return 0xFF000000u | (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
}

}  // namespace qurve
