#include "render/frame32.h"

#include <emmintrin.h>

namespace qurve {

void ExpandIndices(const uint8_t* indices, size_t count, const ChartColours& colours,
                   uint32_t* out) {
  const uint32_t lut[3] = {colours.background, colours.grid, colours.wire};
  for (size_t i = 0; i < count; ++i) out[i] = lut[indices[i] < 3 ? indices[i] : 0];
}

bool ResizeFrame32(Frame32* frame, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  int32_t w = RoundedFrameWidth(width);
  size_t n = size_t(w) * size_t(height) + kFramePadding;
  Block pixels = frame->pixelBlock, depth = frame->depthBlock;
  if (!ResizeBlock(&pixels, n * sizeof(uint32_t))) return false;
  frame->pixelBlock = pixels;
  if (!ResizeBlock(&depth, n * sizeof(float))) return false;
  frame->depthBlock = depth;
  frame->pixels = BlockData<uint32_t>(pixels);
  frame->depth = BlockData<float>(depth);
  frame->width = w;
  frame->height = height;
  frame->clientWidth = width;
  return true;
}

void FreeFrame32(Frame32* frame) {
  FreeBlock(&frame->pixelBlock);
  FreeBlock(&frame->depthBlock);
  FreeBlock(&frame->vertexDepthBlock);
  FreeBlock(&frame->cellBlock);
  FreeBlock(&frame->orderBlock);
  FreeFrame(&frame->wireFrame);
  frame->pixels = nullptr;
  frame->depth = nullptr;
  frame->width = frame->height = frame->clientWidth = 0;
}

void FillPixels(uint32_t* p, size_t n, uint32_t colour) {
  const __m128i c = _mm_set1_epi32(int32_t(colour));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), c);
  for (; i < n; ++i) p[i] = colour;
}

}  // namespace qurve
