/*
 * Resizes and frees Blocks. A resize is a single realloc call, so when it fails, data and size
 * stay as they were.
 */
#include "runtime/block.h"

#include <cstdlib>

namespace qurve {

bool ResizeBlock(Block* block, size_t size) {
  if (size == 0) {
    FreeBlock(block);
    return true;
  }
  // The same size with memory already held: nothing to do.
  if (size == block->size && block->data) return true;
  void* p = std::realloc(block->data, size);
  if (!p) return false;
  block->data = p;
  block->size = size;
  return true;
}

void FreeBlock(Block* block) {
  std::free(block->data);
  *block = Block{};
}

}  // namespace qurve
