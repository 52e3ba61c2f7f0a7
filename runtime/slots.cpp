#include "runtime/slots.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace qurve {

namespace {
// The fences are the arena's own (run_block.cpp puts them up): memory that
// outlives the arena must not keep them.
#if defined(__SANITIZE_ADDRESS__)
void Unfence(SlotArena* arena) { ASAN_UNPOISON_MEMORY_REGION(arena->buffers, kArenaBufferSize); }
#else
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

SlotArena::SlotArena(const SettingsBlock& initialSettings) : settings(initialSettings) {
  std::memcpy(constants, constantTable, sizeof constants);
}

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

}  // namespace qurve
