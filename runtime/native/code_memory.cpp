#include "runtime/native/code_memory.h"

#include <sys/mman.h>

#include <cstring>

#include "runtime/native/plan.h"

namespace qurve::native {

namespace {

PooledSlot PooledSlotAt(const void* memory, const Layout& layout, uint32_t k) {
  PooledSlot p;
  std::memcpy(&p, static_cast<const uint8_t*>(memory) + layout.pooled + k * sizeof p, sizeof p);
  return p;
}

// The pool's double of the slot's value now, and its reciprocal where a
// division uses it; false when the value no longer has the form the code was
// made for.
bool PoolValue(const PooledSlot& p, const SlotArena* arena, uint64_t* bits, uint64_t* reciprocal) {
  return ExactInDouble(*SlotAt(arena, p.ref), bits) &&
         (p.reciprocal == 0 || ReciprocalOfPowerOfTwo(*bits, reciprocal));
}

// The cells a translation read, against the program now. A shorter program
// may end before them; the cells after its end are still inside the arena's
// executable buffer or the fences after it, which AddressSanitizer guards
// for the interpreter's sake only.
__attribute__((no_sanitize("address"))) bool SameCellsAs(const Cell* copy, const Cell* code,
                                                         uint32_t cells) {
  for (uint32_t k = 0; k < cells; ++k)
    if (copy[k] != code[k]) return false;
  return true;
}

}  // namespace

Layout MakeLayout(uint32_t poolCount, uint32_t cells) {
  Layout l;
  l.pooled = kPool + 8 * size_t{poolCount};
  l.cells = l.pooled + sizeof(PooledSlot) * poolCount;
  l.code = (l.cells + sizeof(Cell) * cells + kPage - 1) & ~(kPage - 1);
  l.entry = l.code + 48;
  return l;
}

void* MapCodeMemory(size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

bool SealCode(void* memory, size_t size, const Layout& layout) {
  return mprotect(static_cast<uint8_t*>(memory) + layout.code, size - layout.code,
                  PROT_READ | PROT_EXEC) == 0;
}

void UnmapCodeMemory(void* memory, size_t size) { munmap(memory, size); }

void EmitDataPage(CodeBuffer* c, const Layout& layout, const uint64_t* pool, uint32_t poolCount,
                  const Cell* code, uint32_t cells) {
  const float scale = 128.0f;
  uint32_t scaleBits;
  std::memcpy(&scaleBits, &scale, 4);
  c->U32(scaleBits);
  c->PadTo(kPool);
  for (uint32_t k = 0; k < poolCount; ++k) c->U64(pool[k]);
  c->PadTo(layout.cells);
  for (uint32_t k = 0; k < cells; ++k) c->U32(code[k]);
}

void PutPooledSlot(void* memory, const Layout& layout, uint32_t index, const PooledSlot& slot) {
  std::memcpy(static_cast<uint8_t*>(memory) + layout.pooled + index * sizeof slot, &slot,
              sizeof slot);
}

bool SameCells(const void* memory, const Layout& layout, const Cell* code, uint32_t cells) {
  return SameCellsAs(
      reinterpret_cast<const Cell*>(static_cast<const uint8_t*>(memory) + layout.cells), code,
      cells);
}

bool RefreshPool(void* memory, const Layout& layout, uint32_t pooledSlots, const SlotArena* arena) {
  // Checked whole before anything is written, so that a refusal leaves the
  // pool as it was.
  uint64_t bits, reciprocal;
  for (uint32_t k = 0; k < pooledSlots; ++k)
    if (!PoolValue(PooledSlotAt(memory, layout, k), arena, &bits, &reciprocal)) return false;
  uint64_t* pool = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(memory) + kPool);
  for (uint32_t k = 0; k < pooledSlots; ++k) {
    const PooledSlot p = PooledSlotAt(memory, layout, k);
    PoolValue(p, arena, &bits, &reciprocal);
    pool[p.value - 1] = bits;
    if (p.reciprocal > 0) pool[p.reciprocal - 1] = reciprocal;
  }
  return true;
}

}  // namespace qurve::native
