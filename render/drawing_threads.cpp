/*
 * Splits a drawing's work into parts and runs them, or runs everything once inline.
 */
#include "render/drawing_threads.h"

namespace qurve {

int DrawingParts(const DrawingThreads* threads) {
  return threads && threads->parts > 1 ? threads->parts : 1;
}

void RunParts(const DrawingThreads* threads, const std::function<void(int part, int parts)>& work) {
  const int parts = DrawingParts(threads);
  if (parts == 1) {
    work(0, 1);
    return;
  }
  // Indices outside 0..parts−1 are ignored.
  threads->run([&](int part) {
    if (part >= 0 && part < parts) work(part, parts);
  });
}

}  // namespace qurve
