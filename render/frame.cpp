#include "render/frame.h"

#include <cstddef>
#include <cstring>

namespace qurve {

namespace {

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

// Steps `major` times along the major axis from the pixel at p, which is
// already written: e starts at -major, every step adds 4 x minor, and a minor
// step is taken (and 4 x major taken off) as soon as e reaches 0. So a minor
// step comes as soon as the exact line lies a quarter pixel or more beyond
// the current minor position. No branch depends on e: the steps of short
// segments follow no pattern a predictor could learn.
inline void Step(uint8_t* p, int32_t major, int32_t minor, ptrdiff_t majorStep,
                 ptrdiff_t minorStep, uint8_t colour) {
  const int32_t up = 4 * minor, down = 4 * major;
  const ptrdiff_t diagonalStep = majorStep + minorStep;
  int32_t e = -major;
  for (int32_t i = major; i > 0; --i) {
    int32_t next = e + up, less = next - down;
    ptrdiff_t step = majorStep;
    // e >= 0: take the minor step too. Conditional moves, since the compiler
    // would branch here; the dependency from one e to the next stays short.
#if defined(__x86_64__)
    asm("test %[e], %[e]\n\tcmovns %[less], %[e]\n\tcmovns %[diagonal], %[step]"
        : [e] "+r"(next), [step] "+r"(step)
        : [less] "r"(less), [diagonal] "r"(diagonalStep)
        : "cc");
#else
    if (next >= 0) {
      next = less;
      step = diagonalStep;
    }
#endif
    e = next;
    p += step;
    *p = colour;
  }
}

// Bresenham-style stepping along the major axis (x when |dx| >= |dy|, so a
// 45-degree line steps along x) with a quarter-pixel error threshold. Both
// points lie inside the frame. Writes M + 1 pixels and ends exactly on the
// end point.
void Rasterise(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, uint8_t colour,
               uint8_t* pixels) {
  int32_t dx = x1 - x0, dy = y1 - y0;
  ptrdiff_t xStep = dx < 0 ? -1 : 1, rowStep = dy < 0 ? -ptrdiff_t{w} : ptrdiff_t{w};
  int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  bool alongX = adx >= ady;
  uint8_t* p = pixels + ptrdiff_t{y0} * w + x0;
  *p = colour;
  Step(p, alongX ? adx : ady, alongX ? ady : adx, alongX ? xStep : rowStep,
       alongX ? rowStep : xStep, colour);
}

inline bool Inside(int32_t x, int32_t y, int32_t w, int32_t h) {
  return static_cast<uint32_t>(x) < static_cast<uint32_t>(w) &&
         static_cast<uint32_t>(y) < static_cast<uint32_t>(h);
}

// One segment from the current point. A segment with both ends inside needs
// no clipping (the clipping steps would change nothing); any other one is
// clipped in wide arithmetic first.
inline void DrawSegment(FrameBuffer* f, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const int32_t w = f->width, h = f->height;
  if (Inside(x0, y0, w, h) && Inside(x1, y1, w, h)) {
    Rasterise(x0, y0, x1, y1, w, f->penColour, f->pixels);
    return;
  }
  Segment s{x0, y0, x1, y1};
  if (ClipSegment(&s, w, h))
    Rasterise(static_cast<int32_t>(s.x0), static_cast<int32_t>(s.y0), static_cast<int32_t>(s.x1),
              static_cast<int32_t>(s.y1), w, f->penColour, f->pixels);
}

}  // namespace

bool ResizeFrame(FrameBuffer* frame, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  int32_t w = RoundedFrameWidth(width);
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(height);
  const bool sameSize = frame->pixels && w == frame->width && height == frame->height;
  if (!ResizeBlock(&frame->pixelBlock, bytes)) return false;
  frame->pixels = BlockData<uint8_t>(frame->pixelBlock);
  frame->width = w;
  frame->height = height;
  SetHeader(&frame->header, w, height);
  // A frame of a new size shows the background until the next drawing,
  // never what the allocator left there (the window paints it at once).
  if (!sameSize) ClearFrame(frame);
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
}

void PenTo(FrameBuffer* frame, int32_t x, int32_t y) {
  if (frame->penDown && frame->pixels) {
    DrawSegment(frame, frame->penX, frame->penY, x, y);
  }
  frame->penDown = true;
  frame->penX = x;
  frame->penY = y;
}

void DrawPolyline(FrameBuffer* frame, const ProjectedPoint* points, int32_t count,
                  ptrdiff_t stride) {
  LiftPen(frame);
  if (count <= 0) return;
  int32_t x = points[0].x, y = points[0].y;
  if (frame->pixels) {
    for (int32_t k = 1; k < count; ++k) {
      points += stride;
      DrawSegment(frame, x, y, points->x, points->y);
      x = points->x;
      y = points->y;
    }
  } else {
    points += (count - 1) * stride;
    x = points->x;
    y = points->y;
  }
  frame->penDown = true;
  frame->penX = x;
  frame->penY = y;
}

}  // namespace qurve
