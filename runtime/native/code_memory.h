// The executable memory of one translation, from its mapping to its
// release: a data page (or more) and the code after it.
//
// The data: the constant 128 (a float, exact), the constant pool, the slots
// the pool took and a copy of the program's cells (what a refresh compares).
// It stays writable, so that the pool can take new values without a new
// translation. The code: the common exit, then the entry; writable while it
// is written, then executable and read-only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/code.h"
#include "runtime/native/encoder.h"
#include "runtime/slots.h"

namespace qurve::native {

constexpr size_t kScale = 0;  // the float 128
constexpr size_t kPool = 16;  // the doubles of the constant pool
constexpr size_t kPage = 4096;

// Where the pool's k-th double lies, counting from 1 as SlotUse::pool and
// SlotUse::reciprocal do.
constexpr size_t PoolEntry(uint32_t k) { return kPool + 8 * size_t{k - 1}; }

// A slot whose value the pool took: 1 + the pool index of its value and of
// its reciprocal (0: none).
struct PooledSlot {
  SlotRef ref;
  uint32_t value;
  uint32_t reciprocal;
};

struct Layout {
  size_t pooled;  // PooledSlot records
  size_t cells;   // the copy of the program
  size_t code;    // the common exit, on the first page of code
  size_t entry;   // after room for the exit
};

Layout MakeLayout(uint32_t poolCount, uint32_t cells);

// `size` bytes of fresh writable memory; nullptr when there are none.
void* MapCodeMemory(size_t size);
// Makes the code after the data executable and read-only; false when the
// system refuses.
bool SealCode(void* memory, size_t size, const Layout& layout);
void UnmapCodeMemory(void* memory, size_t size);

// The data page up to the code: the scale, the pool's `poolCount` doubles
// and the program's `cells` cells (the slots the pool took are put later,
// PutPooledSlot).
void EmitDataPage(CodeBuffer* c, const Layout& layout, const uint64_t* pool, uint32_t poolCount,
                  const Cell* code, uint32_t cells);
void PutPooledSlot(void* memory, const Layout& layout, uint32_t index, const PooledSlot& slot);

// Whether the program's first `cells` cells are still those the code was
// made from.
bool SameCells(const void* memory, const Layout& layout, const Cell* code, uint32_t cells);

// The pool takes the values the `pooledSlots` slots it took hold in `arena`
// now, when every one still has the form the code was made for (exact as a
// double; a power of two where a division multiplies by its reciprocal).
// Else false, with the pool as it was.
bool RefreshPool(void* memory, const Layout& layout, uint32_t pooledSlots, const SlotArena* arena);

}  // namespace qurve::native
