#include "runtime/run_block.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace qurve {

namespace {
// 16 spare bytes before the Stack buffer keep the executor's scratch entry
// below the stack base away from the last Data slot. Under AddressSanitizer
// every buffer is also fenced by poisoned bytes, so that a write past the end
// of one buffer is caught instead of landing in the next.
#if defined(__SANITIZE_ADDRESS__)
void Fence(const RunBlock& b) {
  ASAN_POISON_MEMORY_REGION(b.arena->buffers, kArenaBufferSize);
  ASAN_UNPOISON_MEMORY_REGION(b.executable, b.executableSize);
  ASAN_UNPOISON_MEMORY_REGION(b.data, b.dataSize);
  ASAN_UNPOISON_MEMORY_REGION(b.stack - kStackGap, kStackGap + b.stackSize);
}
#else
void Fence(const RunBlock&) {}
#endif
}  // namespace

bool AllocateRunBlock(SlotArena* arena, uint32_t executableSize, uint32_t dataSize,
                      uint32_t stackSize, RunBlock* block) {
  if (executableSize > kRunBufferMax || dataSize > kRunBufferMax || stackSize > kRunBufferMax)
    return false;
  uint8_t* p = arena->buffers + kArenaFence;
  block->arena = arena;
  block->executable = reinterpret_cast<Cell*>(p);
  block->executableSize = executableSize;
  p += executableSize + kArenaFence;
  block->data = p;
  block->dataSize = dataSize;
  p += dataSize + kArenaFence + kStackGap;
  block->stack = p;
  block->stackSize = stackSize;
  Fence(*block);
  return true;
}

}  // namespace qurve
