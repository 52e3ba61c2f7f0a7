// The line drawer on any frame size and any coordinates: AddressSanitizer
// sees every write, and the frame holds exactly W x H bytes, so a pixel
// written outside it is a report. Also checked: only colour 1 appears.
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
  while (Take(data, size, &op) && Take(data, size, &x) && Take(data, size, &y)) {
    if (op % 8 == 0) LiftPen(&frame);
    if (op & 0x80) {  // keep some points near the frame, where clipping decides
      x = x % (3 * frame.width) - frame.width;
      y = y % (3 * frame.height) - frame.height;
    }
    PenTo(&frame, x, y);
  }
  size_t n = static_cast<size_t>(frame.width) * frame.height;
  for (size_t i = 0; i < n; ++i)
    if (frame.pixels[i] > 1) std::abort();
  return 0;
}
