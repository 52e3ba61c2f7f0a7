// Block: an owned, resizable memory block over malloc/realloc/free whose
// every allocation is checked. No exceptions: a failed resize returns false
// and leaves the block exactly as it was (contents and size).
//
// Tests make allocations fail through blockAllocationHook: when it is set and
// returns false for a request, that request fails as if the heap were empty.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace qurve {

struct Block {
  void* data = nullptr;
  size_t size = 0;  // bytes
};

// Asked before every allocation with the requested size; false refuses it.
using BlockAllocationHook = bool (*)(size_t size);
inline BlockAllocationHook blockAllocationHook = nullptr;

// Gives the block `size` bytes: an existing block keeps its contents up to
// the smaller of the two sizes, a new one has undefined contents. A size of
// 0 frees the block.
inline bool ResizeBlock(Block* block, size_t size) {
  if (size == 0) {
    std::free(block->data);
    *block = Block{};
    return true;
  }
  if (size == block->size && block->data) return true;
  if (blockAllocationHook && !blockAllocationHook(size)) return false;
  void* p = std::realloc(block->data, size);
  if (!p) return false;
  block->data = p;
  block->size = size;
  return true;
}

inline void FreeBlock(Block* block) {
  std::free(block->data);
  *block = Block{};
}

template <typename T>
T* BlockData(const Block& block) {
  return static_cast<T*>(block.data);
}

}  // namespace qurve
