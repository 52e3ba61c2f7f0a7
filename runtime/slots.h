// Slots: the ten-byte homes of every value a formula program names.
//
// Every slot lives inside one SlotArena: the working settings (pmin..qmax are
// their own fields), the program's fixed variables and setting slots, the
// constant table and the Data buffer of the run block. An operand cell is 32
// bits wide, so a slot is named by a SlotRef: its byte offset from the first
// byte of the arena. The arena's layout is the same for every arena, so the
// fixed slots have the same SlotRef everywhere, and a copy of an arena is an
// independent set of slots for the same compiled program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/real80.h"
#include "runtime/settings_block.h"

namespace qurve {

using SlotRef = int32_t;

// The program's fixed variables (x y z are outputs, p q t inputs) and the
// separate slots of seven settings; pmin..qmax are the working settings' own
// fields.
struct FormulaVariables {
  Real80 x, y, z, p, q, t;
  Real80 xmid, ymid, zmid, scale, pgran, qgran, tmax;
};

// pi, e, log2 10, log2 e, ln 2, log10 2, each the nearest Real80.
enum ConstantIndex { kPi, kE, kL2t, kL2e, kLn2, kLg2, kConstantCount };
extern const Real80 constantTable[kConstantCount];

// The run buffers' room: the largest Executable, Data and Stack buffers the
// settings allow (run_block.h), a gap before the stack, and under
// AddressSanitizer poisoned fences between the buffers.
constexpr uint32_t kRunBufferMax = 65536;
constexpr uint32_t kStackGap = 16;
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kArenaFence = 64;
#else
constexpr uint32_t kArenaFence = 0;
#endif
constexpr uint32_t kArenaBufferSize = 3 * kRunBufferMax + kStackGap + 4 * kArenaFence + 64;

struct SlotArena {
  // The working settings start as the owner's (the runtime has no defaults
  // of its own); the variables at 0, the constants from constantTable.
  explicit SlotArena(const SettingsBlock& initialSettings);
  ~SlotArena();
  SlotArena(const SlotArena&) = delete;
  SlotArena& operator=(const SlotArena&) = delete;

  SettingsBlock settings;  // the working settings
  FormulaVariables variables{};
  Real80 constants[kConstantCount];
  alignas(64) uint8_t buffers[kArenaBufferSize];  // carved by AllocateRunBlock
};

// Copies the slots of `from` into `to`: the settings, variables and
// constants, and the `dataSize` bytes of the Data buffer at `data` to the
// same offset in `to`. Then `to` holds the same program's slots, independent
// of the original (the code and the value stack are not copied). The range
// may hold the sanitizer's fences between the buffers.
void CopySlots(const SlotArena& from, const uint8_t* data, uint32_t dataSize, SlotArena* to);

inline Real80* SlotAt(SlotArena* arena, SlotRef ref) {
  return reinterpret_cast<Real80*>(reinterpret_cast<uint8_t*>(arena) + ref);
}
inline const Real80* SlotAt(const SlotArena* arena, SlotRef ref) {
  return reinterpret_cast<const Real80*>(reinterpret_cast<const uint8_t*>(arena) + ref);
}
inline SlotRef RefOfSlot(const SlotArena* arena, const void* slot) {
  return static_cast<SlotRef>(static_cast<const uint8_t*>(slot) -
                              reinterpret_cast<const uint8_t*>(arena));
}

// The fixed slots, the same in every arena.
#define QURVE_VARIABLE_SLOT(name) static_cast<SlotRef>(offsetof(SlotArena, variables.name))
#define QURVE_SETTING_SLOT(name) static_cast<SlotRef>(offsetof(SlotArena, settings.name))
constexpr SlotRef kSlotX = QURVE_VARIABLE_SLOT(x);
constexpr SlotRef kSlotY = QURVE_VARIABLE_SLOT(y);
constexpr SlotRef kSlotZ = QURVE_VARIABLE_SLOT(z);
constexpr SlotRef kSlotP = QURVE_VARIABLE_SLOT(p);
constexpr SlotRef kSlotQ = QURVE_VARIABLE_SLOT(q);
constexpr SlotRef kSlotT = QURVE_VARIABLE_SLOT(t);
constexpr SlotRef kSlotXmid = QURVE_VARIABLE_SLOT(xmid);
constexpr SlotRef kSlotYmid = QURVE_VARIABLE_SLOT(ymid);
constexpr SlotRef kSlotZmid = QURVE_VARIABLE_SLOT(zmid);
constexpr SlotRef kSlotScale = QURVE_VARIABLE_SLOT(scale);
constexpr SlotRef kSlotPgran = QURVE_VARIABLE_SLOT(pgran);
constexpr SlotRef kSlotQgran = QURVE_VARIABLE_SLOT(qgran);
constexpr SlotRef kSlotTmax = QURVE_VARIABLE_SLOT(tmax);
constexpr SlotRef kSlotPmin = QURVE_SETTING_SLOT(pmin);
constexpr SlotRef kSlotPmax = QURVE_SETTING_SLOT(pmax);
constexpr SlotRef kSlotQmin = QURVE_SETTING_SLOT(qmin);
constexpr SlotRef kSlotQmax = QURVE_SETTING_SLOT(qmax);
#undef QURVE_VARIABLE_SLOT
#undef QURVE_SETTING_SLOT
constexpr SlotRef ConstantSlot(ConstantIndex i) {
  return static_cast<SlotRef>(offsetof(SlotArena, constants) + sizeof(Real80) * i);
}

}  // namespace qurve
