/*
 * Puts the x87 unit in its evaluation state: FNINIT defaults, then downward rounding.
 */
#include "runtime/fpu.h"
#include "runtime/operators.h"

namespace qurve {

void SetEvaluationMode() {
  fpu::Fninit();
  // Must follow FNINIT, which restores round-to-nearest.
  fpu::Fldcw(fpu::kControlDown);
}

void ResetNumericMode() { fpu::Fninit(); }

}  // namespace qurve
