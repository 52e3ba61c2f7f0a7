#include "runtime/slots.h"

#include "runtime/run_block.h"

namespace qurve {

namespace {
// 16 spare bytes before the Stack buffer keep the executor's scratch entry
// below the stack base away from the last Data slot. Under AddressSanitizer
// every buffer is also fenced by poisoned bytes, so that a write past the end
// of one buffer is caught instead of landing in the next.
constexpr uint32_t kStackGap = 16;
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kFence = 64;
#else
constexpr uint32_t kFence = 0;
#endif
constexpr uint32_t kArenaSize = 3 * kRunBufferMax + kStackGap + 4 * kFence + 64;

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_poison_memory_region(void const volatile* addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
void Fence(const RunBlock& b) {
  __asan_poison_memory_region(runArena, kArenaSize);
  __asan_unpoison_memory_region(b.executable, b.executableSize);
  __asan_unpoison_memory_region(b.data, b.dataSize);
  __asan_unpoison_memory_region(b.stack - kStackGap, kStackGap + b.stackSize);
}
#else
void Fence(const RunBlock&) {}
#endif
}  // namespace

alignas(64) uint8_t runArena[kArenaSize];

FormulaVariables formulaVariables;

const Real80 constantTable[kConstantCount] = {
    MakeReal80(0x4000, 0xC90FDAA22168C235ull),  // pi
    MakeReal80(0x4000, 0xADF85458A2BB4A9Bull),  // e
    MakeReal80(0x4000, 0xD49A784BCD1B8AFEull),  // l2t
    MakeReal80(0x3FFF, 0xB8AA3B295C17F0BCull),  // l2e
    MakeReal80(0x3FFE, 0xB17217F7D1CF79ACull),  // ln2
    MakeReal80(0x3FFD, 0x9A209A84FBCFF799ull),  // lg2
};

bool AllocateRunBlock(uint32_t executableSize, uint32_t dataSize, uint32_t stackSize,
                      RunBlock* block) {
  if (executableSize > kRunBufferMax || dataSize > kRunBufferMax || stackSize > kRunBufferMax)
    return false;
  uint8_t* p = runArena + kFence;
  block->executable = reinterpret_cast<Cell*>(p);
  block->executableSize = executableSize;
  p += executableSize + kFence;
  block->data = p;
  block->dataSize = dataSize;
  p += dataSize + kFence + kStackGap;
  block->stack = p;
  block->stackSize = stackSize;
  Fence(*block);
  return true;
}

}  // namespace qurve
