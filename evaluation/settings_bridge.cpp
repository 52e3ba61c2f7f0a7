/*
 * Copies the working settings into the formula's setting variables before compilation and back
 * afterwards, with one member-pointer table for the four fixed-point fields so both directions
 * cover the same fields. The way back runs between SetEvaluationMode and ResetNumericMode, because
 * its floors rest on that rounding mode.
 */
#include "evaluation/settings_bridge.h"

#include "config/settings.h"
#include "runtime/fpu.h"
#include "runtime/operators.h"
#include "runtime/slots.h"

namespace qurve {

namespace {

// The four fixed-point settings and their slots, in one table for both ways.
struct FixedSetting {
  int32_t SettingsBlock::*field;
  Real80 FormulaVariables::*slot;
};
constexpr FixedSetting kFixedSettings[] = {
    {&SettingsBlock::xmid, &FormulaVariables::xmid},
    {&SettingsBlock::ymid, &FormulaVariables::ymid},
    {&SettingsBlock::zmid, &FormulaVariables::zmid},
    {&SettingsBlock::scale, &FormulaVariables::scale},
};

}  // namespace

void SettingsToVariables(SlotArena* arena) {
  FormulaVariables& v = arena->variables;
  const SettingsBlock& workingSettings = arena->settings;
  for (const FixedSetting& f : kFixedSettings)
    v.*f.slot = FromLongDouble(fpu::Fscale(fpu::Fild32(workingSettings.*f.field), -7));
  v.pgran = FromLongDouble(fpu::Fild32(workingSettings.pgran));
  v.qgran = FromLongDouble(fpu::Fild32(workingSettings.qgran));
  v.tmax = FromLongDouble(fpu::Fild32(workingSettings.tmax));
}

int32_t ClampGridCount(const Real80& value) {
  // Not-a-number converts to -2147483648, so it ends at kMinGridPoints rather than failing.
  int32_t n = fpu::Fistp32(ToLongDouble(value));
  if (n < kMinGridPoints) return kMinGridPoints;
  if (n > kMaxGridPoints) return kMaxGridPoints;
  return n;
}

void VariablesToSettings(SlotArena* arena) {
  const FormulaVariables& v = arena->variables;
  SettingsBlock& workingSettings = arena->settings;
  SetEvaluationMode();
  for (const FixedSetting& f : kFixedSettings)
    workingSettings.*f.field = fpu::Fistp32(ToLongDouble(v.*f.slot) * 128);
  workingSettings.pgran = ClampGridCount(v.pgran);
  workingSettings.qgran = ClampGridCount(v.qgran);
  int32_t tmax = fpu::Fistp32(ToLongDouble(v.tmax));
  // A negative tmax, including the -2147483648 of a not-a-number, becomes 0.
  workingSettings.tmax = tmax < 0 ? 0 : tmax;
  ResetNumericMode();
}

}  // namespace qurve
