/*
 * Runs grid-walk vertices through the interpreter. InterpretRow steps p along a row and gives each
 * vertex to InterpretVertex, which sets p, q, x, y and z in the arena, calls Execute and converts
 * x, y and z against their middles; the slot readers serve a run already done.
 */
#include "runtime/native/interpreted_row.h"

#include <cmath>

#include "runtime/fpu.h"
#include "runtime/status.h"

namespace qurve {

namespace {

// floor((value - mid) x 128) in the caller's mode (toward minus infinity in
// the walk's); not-a-number and out-of-range give -2147483648.
int32_t FixedPoint(const Real80& value, const Real80& mid) {
  // The subtraction and scaling stay in 80 bits until the one rounding store: x - xmid = 0.5 gives
  // 64, and -0.004 gives -0.512, which becomes -1 in the walk's mode.
  return fpu::Fistp32((fpu::Fld80(&value) - fpu::Fld80(&mid)) * 128);
}

}  // namespace

void SurfacePointFromSlots(const FormulaVariables& v, SurfacePoint* point) {
  point->x = fpu::Fstp64(fpu::Fld80(&v.x));
  point->y = fpu::Fstp64(fpu::Fld80(&v.y));
  point->z = fpu::Fstp64(fpu::Fld80(&v.z));
  point->defined = std::isfinite(point->x) && std::isfinite(point->y) && std::isfinite(point->z);
}

void HoleFromSlots(const FormulaVariables& v, int32_t* out, SurfacePoint* point) {
  out[0] = FixedPoint(v.x, v.xmid);
  out[1] = FixedPoint(v.y, v.ymid);
  out[2] = FixedPoint(v.z, v.zmid);
  if (!point) return;
  SurfacePointFromSlots(v, point);
  point->defined = false;
}

int InterpretVertex(Executor* executor, long double p, long double q, int32_t* out,
                    SurfacePoint* point) {
  FormulaVariables& v = executor->arena->variables;
  fpu::Fstp80(&v.p, p);
  fpu::Fstp80(&v.x, p);
  fpu::Fstp80(&v.q, q);
  fpu::Fstp80(&v.y, q);
  fpu::Fstp80(&v.z, 0.0L);
  // A failed run returns before its record is written, so the slots stay as the run left them.
  if (int status = Execute(executor, false); status != kOk) return status;
  out[0] = FixedPoint(v.x, v.xmid);
  out[1] = FixedPoint(v.y, v.ymid);
  out[2] = FixedPoint(v.z, v.zmid);
  if (point) SurfacePointFromSlots(v, point);
  return kOk;
}

int InterpretRow(Executor* executor, const NativeRowStart& row, int32_t* out, uint32_t count,
                 uint32_t* done, SurfacePoint* surface) {
  long double p = fpu::Fld80(&row.p);
  const long double pStep = fpu::Fld80(&row.pStep), q = fpu::Fld80(&row.q);
  // p grows by one addition per vertex, as in the native entry; on failure *done is the failing
  // vertex's index.
  for (*done = 0; *done < count; ++*done, p += pStep, out += 3) {
    SurfacePoint* point = surface ? surface + *done : nullptr;
    if (int status = InterpretVertex(executor, p, q, out, point); status != kOk) return status;
  }
  return kOk;
}

}  // namespace qurve
