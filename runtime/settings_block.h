// The settings block: the grid's and the view's settings as a formula
// program sees them. The slot arena embeds one (the working settings), so
// pmin..qmax are slots of their own; the configuration (config/settings.h)
// gives it its defaults and every other use. The layout is fixed: 68 bytes,
// packed, seven int32 then four Real80, always copied as a whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/real80.h"

namespace qurve {

#pragma pack(push, 1)

struct SettingsBlock {
  int32_t xmid;   // fixed point x 128
  int32_t ymid;   // fixed point x 128
  int32_t zmid;   // fixed point x 128
  int32_t scale;  // fixed point x 128
  int32_t pgran;
  int32_t qgran;
  int32_t tmax;
  Real80 pmin;
  Real80 pmax;
  Real80 qmin;
  Real80 qmax;
};

#pragma pack(pop)

static_assert(offsetof(SettingsBlock, xmid) == 0 && offsetof(SettingsBlock, ymid) == 4 &&
              offsetof(SettingsBlock, zmid) == 8 && offsetof(SettingsBlock, scale) == 12 &&
              offsetof(SettingsBlock, pgran) == 16 && offsetof(SettingsBlock, qgran) == 20 &&
              offsetof(SettingsBlock, tmax) == 24);
static_assert(offsetof(SettingsBlock, pmin) == 28 && offsetof(SettingsBlock, pmax) == 38 &&
              offsetof(SettingsBlock, qmin) == 48 && offsetof(SettingsBlock, qmax) == 58);
static_assert(sizeof(SettingsBlock) == 68);

}  // namespace qurve
