#include "runtime/slots.h"

#include <cstring>

#include "runtime/run_block.h"

namespace qurve {

namespace {
// 16 spare bytes before the Stack buffer keep the executor's scratch entry
// below the stack base away from the last Data slot. Under AddressSanitizer
// every buffer is also fenced by poisoned bytes, so that a write past the end
// of one buffer is caught instead of landing in the next.
#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_poison_memory_region(void const volatile* addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
void Fence(const RunBlock& b) {
  __asan_poison_memory_region(b.arena->buffers, kArenaBufferSize);
  __asan_unpoison_memory_region(b.executable, b.executableSize);
  __asan_unpoison_memory_region(b.data, b.dataSize);
  __asan_unpoison_memory_region(b.stack - kStackGap, kStackGap + b.stackSize);
}
void Unfence(SlotArena* arena) { __asan_unpoison_memory_region(arena->buffers, kArenaBufferSize); }
#else
void Fence(const RunBlock&) {}
void Unfence(SlotArena*) {}
#endif
}  // namespace

const Real80 constantTable[kConstantCount] = {
    MakeReal80(0x4000, 0xC90FDAA22168C235ull),  // pi
    MakeReal80(0x4000, 0xADF85458A2BB4A9Bull),  // e
    MakeReal80(0x4000, 0xD49A784BCD1B8AFEull),  // l2t
    MakeReal80(0x3FFF, 0xB8AA3B295C17F0BCull),  // l2e
    MakeReal80(0x3FFE, 0xB17217F7D1CF79ACull),  // ln2
    MakeReal80(0x3FFD, 0x9A209A84FBCFF799ull),  // lg2
};

SlotArena::SlotArena() : settings(DefaultSettingsBlock()) {
  std::memcpy(constants, constantTable, sizeof constants);
}

// The fences are the arena's own: memory that outlives it must not keep them.
SlotArena::~SlotArena() { Unfence(this); }

// The buffers are copied word by word past the sanitizer's fences, which may
// lie in the range (their bytes are copied, never used); a memcpy would be
// checked.
#if defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize_address))
#endif
void CopySlots(const SlotArena& from, const uint8_t* data, uint32_t dataSize, SlotArena* to) {
  std::memcpy(static_cast<void*>(to), &from, offsetof(SlotArena, buffers));
  const volatile uint8_t* source = data;
  uint8_t* target = to->buffers + (data - from.buffers);
  for (uint32_t i = 0; i < dataSize; ++i) target[i] = source[i];
}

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
