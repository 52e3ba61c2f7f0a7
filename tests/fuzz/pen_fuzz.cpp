// The line drawer on any frame size and any coordinates: AddressSanitizer
// sees every write, and the frame holds exactly W x H bytes, so a pixel
// written outside it is a report. Also checked: only colour 1 appears, within
// the box around every point the pen went to (a line never leaves it; the
// rest of the frame is left unread, which keeps large frames cheap).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/frame.h"

namespace {

template <typename T>
bool Take(const uint8_t*& data, size_t& size, T* out) {
  if (size < sizeof(T)) return false;
  std::memcpy(out, data, sizeof(T));
  data += sizeof(T);
  size -= sizeof(T);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qurve;
  uint16_t w, h;
  if (!Take(data, size, &w) || !Take(data, size, &h)) return 0;
  static FrameBuffer frame{};
  if (!ResizeFrame(&frame, 1 + w % 1024, 1 + h % 1024)) return 0;
  ClearFrame(&frame);
  SetPenColour(&frame, 1);
  LiftPen(&frame);
  uint8_t op;
  int32_t x, y;
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  while (Take(data, size, &op) && Take(data, size, &x) && Take(data, size, &y)) {
    if (op % 8 == 0) LiftPen(&frame);
    if (op & 0x80) {  // keep some points near the frame, where clipping decides
      x = x % (3 * frame.width) - frame.width;
      y = y % (3 * frame.height) - frame.height;
    }
    PenTo(&frame, x, y);
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, frame.width - 1);
  bottom = std::min(bottom, frame.height - 1);
  for (int32_t row = top; row <= bottom; ++row) {
    const uint8_t* line = frame.pixels + static_cast<size_t>(row) * frame.width;
    for (int32_t column = left; column <= right; ++column)
      if (line[column] > 1) std::abort();
  }
  return 0;
}
