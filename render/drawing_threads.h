// How a drawing shares its work among threads: nearly equal parts, each on
// a thread of its own, every part's result the same as one thread's.
#pragma once

#include <cstdint>
#include <functional>

namespace qurve {

// Threads a drawing may share its work among: run(part) calls part(0) ..
// part(parts - 1) at once, each on a thread of its own, and returns when
// every one has (the program's worker pool gives them).
struct DrawingThreads {
  int parts = 1;
  std::function<void(const std::function<void(int part)>&)> run;
};

// The parts a drawing has with `threads` (1 without them).
int DrawingParts(const DrawingThreads* threads);

// Calls work(part, parts) for every part, on the threads when there are
// several parts, else once on this thread.
void RunParts(const DrawingThreads* threads, const std::function<void(int part, int parts)>& work);

// Where the part-th of `parts` nearly equal shares of n things begins (part
// = parts: n).
inline uint32_t ShareStart(uint32_t n, int part, int parts) {
  return uint32_t(uint64_t{n} * uint32_t(part) / uint32_t(parts));
}

}  // namespace qurve
