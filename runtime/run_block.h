// The run block: Executable, Data and Stack buffers, which hold a compiled
// program, its variables and its value stack from one rebuild to the next.
//
// The block is carved from a slot arena's buffers, big enough for the largest
// sizes the settings allow (3 x 65536 bytes), because operand cells name Data
// slots by their offset from the arena (slots.h). Carving cannot fail. A
// rebuild carves it anew, which replaces the previous program.
#pragma once

#include <cstdint>

#include "runtime/code.h"
#include "runtime/slots.h"

namespace qurve {

// The limit of a buffer, compiler's or value stack's, is its start plus its
// size minus this margin. A unit is written only when the write position,
// tested just before, lies below the limit; the margin takes what a writer
// adds after a single test (a ten-byte value on the stack).
constexpr uint32_t kLimitMargin = 12;

struct RunBlock {
  SlotArena* arena;
  Cell* executable;
  uint32_t executableSize;  // bytes
  uint8_t* data;
  uint32_t dataSize;
  uint8_t* stack;
  uint32_t stackSize;
};

// Carves the three buffers, in this order, from the arena. A size above
// kRunBufferMax is refused (false, nothing changed). The contents are left as
// they were: the compiler and the executor never read what they did not
// write.
bool AllocateRunBlock(SlotArena* arena, uint32_t executableSize, uint32_t dataSize,
                      uint32_t stackSize, RunBlock* block);

}  // namespace qurve
