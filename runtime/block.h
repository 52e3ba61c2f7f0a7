// Block: an owned, resizable memory block over malloc/realloc/free whose
// every allocation is checked. No exceptions: a failed resize returns false
// and leaves the block exactly as it was (contents and size).
#pragma once

#include <cstddef>

namespace qurve {

struct Block {
  void* data = nullptr;
  size_t size = 0;  // bytes
};

// Gives the block `size` bytes: an existing block keeps its contents up to
// the smaller of the two sizes, a new one has undefined contents. A size of
// 0 frees the block. (Out of line, so that every allocation is one realloc
// call that the tests can make fail.)
bool ResizeBlock(Block* block, size_t size);

void FreeBlock(Block* block);

template <typename T>
T* BlockData(const Block& block) {
  return static_cast<T*>(block.data);
}

}  // namespace qurve
