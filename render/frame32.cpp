/*
 * Converts the 8-bit frame's colour indices into 32-bit colours, derives paper colours with at
 * least 4.5 : 1 contrast against white, and sizes, frees and fills the 32-bit frame and its depth
 * buffer. PaperColours darkens a colour by scaling its linear light, and ExpandIndices looks each
 * index up in a three-entry table.
 */
#include "render/frame32.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace qurve {

namespace {

// sRGB channel (0..255) to linear light and back (IEC 61966-2-1).
double LinearOf(uint32_t channel) {
  double c = channel / 255.0;
  // The sRGB curve: linear below 0.04045, a 2.4 power above it.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint32_t ChannelOf(double linear) {
  double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  // Down, so that the colour is never lighter than asked.
  return static_cast<uint32_t>(std::clamp(std::floor(c * 255), 0.0, 255.0));
}

// The relative luminance whose contrast with white, (1 + 0.05) / (L + 0.05),
// is 4.5.
constexpr double kPaperLuminance = 1.05 / 4.5 - 0.05;

uint32_t DarkEnoughForPaper(uint32_t argb) {
  double r = LinearOf((argb >> 16) & 0xFF), g = LinearOf((argb >> 8) & 0xFF),
         b = LinearOf(argb & 0xFF);
  // The weights sum to 1, so white gives luminance 1.
  double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  if (luminance <= kPaperLuminance) return argb;
  // Scaling linear light scales the luminance alike and keeps the hue.
  double k = kPaperLuminance / luminance;
  return 0xFF000000u | ChannelOf(r * k) << 16 | ChannelOf(g * k) << 8 | ChannelOf(b * k);
}

}  // namespace

ChartColours PaperColours(const ChartColours& screen) {
  return {0xFFFFFFFFu, DarkEnoughForPaper(screen.grid), DarkEnoughForPaper(screen.wire)};
}

void ExpandIndices(const uint8_t* indices, size_t count, const ChartColours& colours,
                   uint32_t* out) {
  const uint32_t lut[3] = {colours.background, colours.grid, colours.wire};
  // Indices of 3 or more read entry 0, the background.
  for (size_t i = 0; i < count; ++i) out[i] = lut[indices[i] < 3 ? indices[i] : 0];
}

bool ResizeFrame32(Frame32* frame, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  int32_t w = RoundedFrameWidth(width);
  // Example: width 5, height 3 gives w = 8 and n = 8 × 3 + 4 = 28.
  size_t n = size_t(w) * size_t(height) + kFramePadding;
  Block pixels = frame->pixelBlock, depth = frame->depthBlock;
  if (!ResizeBlock(&pixels, n * sizeof(uint32_t))) return false;
  frame->pixelBlock = pixels;
  if (!ResizeBlock(&depth, n * sizeof(float))) return false;
  frame->depthBlock = depth;
  // The pointers and sizes are set only after both resizes succeed.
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
  // Unaligned stores, so p needs no 16-byte alignment; n = 7 takes one four-pixel store and then
  // three single stores.
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), c);
  for (; i < n; ++i) p[i] = colour;
}

}  // namespace qurve
