// A row that the native code leaves to the interpreter (a check in one of
// its row values failed at the start of the row): the walk's work for each
// vertex, as the interpreter's walk does it.
#include "runtime/fpu.h"
#include "runtime/native_code.h"
#include "runtime/status.h"

namespace qurve {

namespace {

// floor((value - mid) x 128) in the caller's mode.
int32_t FixedPoint(const Real80& value, const Real80& mid) {
  return fpu::Fistp32((fpu::Fld80(&value) - fpu::Fld80(&mid)) * 128);
}

}  // namespace

int InterpretRow(Executor* executor, const NativeRowStart& row, int32_t* out, uint32_t count,
                 uint32_t* done) {
  FormulaVariables& v = executor->arena->variables;
  long double p = fpu::Fld80(&row.p);
  const long double pStep = fpu::Fld80(&row.pStep), q = fpu::Fld80(&row.q);
  for (*done = 0; *done < count; ++*done, p += pStep, out += 3) {
    fpu::Fstp80(&v.p, p);
    fpu::Fstp80(&v.x, p);
    fpu::Fstp80(&v.q, q);
    fpu::Fstp80(&v.y, q);
    fpu::Fstp80(&v.z, 0.0L);
    if (int status = Execute(executor, false); status != kOk) return status;
    out[0] = FixedPoint(v.x, v.xmid);
    out[1] = FixedPoint(v.y, v.ymid);
    out[2] = FixedPoint(v.z, v.zmid);
  }
  return kOk;
}

}  // namespace qurve
