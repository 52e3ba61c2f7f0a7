// The grid walk's work through the interpreter: one vertex, and a row that
// the native code leaves to it (native_code.h, kRowLeftToInterpreter).
#pragma once

#include <cstdint>

#include "runtime/executor.h"
#include "runtime/real80.h"
#include "runtime/surface_point.h"

namespace qurve {

// Where a row starts: its first p, the step from one p to the next and its
// q, written well before the run reads them (a ten-byte load of a value
// stored just before waits for the store).
struct NativeRowStart {
  Real80 p;
  Real80 pStep;
  Real80 q;
};

// Not a status (kOk is -1, errors are 0 and up): the native entry's answer when a
// check in one of the expressions computed once per row failed at the start
// of the row. It returns before running or writing anything, and the row goes
// to the interpreter (InterpretRow), so that the error or Friendly syntax's
// value comes at the vertex where the interpreter gives it.
constexpr int kRowLeftToInterpreter = -3;

// The walk's work for one vertex through the interpreter, in the caller's
// mode: p and x from p, q and y from q, z = +0, the run, and the record
// (x, y and z against their middles, times 128, floored) in out[0..2]; with
// a surface point, x, y and z as doubles in the caller's mode there too and
// whether they are finite.
int InterpretVertex(Executor* executor, long double p, long double q, int32_t* out,
                    SurfacePoint* point);

// The full-precision point of a vertex from the slots x, y and z as the run
// left them, in the caller's mode.
void SurfacePointFromSlots(const FormulaVariables& v, SurfacePoint* point);

// A vertex whose run failed, left out of the surface: its record from the
// slots x, y and z as the run left them (as a vertex that succeeds gets it),
// and its point likewise but not defined.
void HoleFromSlots(const FormulaVariables& v, int32_t* out, SurfacePoint* point);

// The same for `count` vertices of a row, with the results RunNativeRow
// (native_code.h) promises (surface: null, or a point per vertex).
int InterpretRow(Executor* executor, const NativeRowStart& row, int32_t* out, uint32_t count,
                 uint32_t* done, SurfacePoint* surface);

}  // namespace qurve
