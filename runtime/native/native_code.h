// Native code: threaded code translated to x86-64 machine code for the many
// per-vertex runs of one evaluation.
//
// The translation keeps the value stack in the x87 register stack, which is
// itself a stack machine: a load is one FLD of the slot, add is FADDP, store
// is FLD ST(0) + FSTP to the slot. Every arithmetic result is that of the
// same x87 instruction in the same rounding mode as the interpreter's, and
// loads and stores still copy the slot's ten bytes exactly (FLD and FSTP of
// the 80-bit format never convert). The primitives that can fail, and the
// rarer ones, call the interpreter's own routine on the value stack in
// memory, so every check and error code is the same.
//
// Up to four slots that the run stores stay in registers for the whole run
// (between the value stack and p and q): their loads and stores are register
// copies, and they are written to their slots at every exit and before every
// routine call, so a slot holds the interpreter's bits whenever anything
// else can look at it. This avoids reloading a ten-byte value just stored,
// which the processor does not forward from the store. The end of a run
// also converts the vertex from the registers.
//
// Only programs whose stack depth is known at every cell are translated (what
// the compiler emits always is): then the overflow check of each load is
// decided in advance, exactly where the interpreter would make it, and the
// depth never exceeds what the x87 registers hold. Anything else, and any
// platform or moment where executable memory cannot be had, is left to the
// interpreter (Execute), which gives the same results.
//
// One call runs a whole row of the grid walk. Expressions of q and of slots
// the run never stores are computed once per row (hoist.h); a stored value
// that a later load of the vertex wants stays in a register as a copy, along
// forward jumps too (register_copies.h).
//
// The translation's steps, each in its own file here: the analysis of the
// cells (analysis.h) and the slots they name (slot_table.h), the row values
// (hoist.h), the register and constant pool plan (plan.h), the x86-64
// encoder with one function per instruction form (encoder.h), and the
// emitter that strings them together (emitter.h: the primitives' arithmetic
// in arithmetic.h, the call's frame in row_frame.h, the register copies in
// register_copies.h), into executable memory (code_memory.h). What each
// primitive needs from the stack and how it is translated is read from the
// primitive list (code.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/executor.h"
#include "runtime/native/interpreted_row.h"
#include "runtime/native/translator_tables.h"
#include "runtime/real80.h"
#include "runtime/surface_point.h"

namespace qurve {

// The machine code's entry: runs the vertices of a row, the first with p =
// row->p, each further one with p advanced by row->pStep (the walk's own
// addition, p + pStep in the caller's mode), all with q = row->q. `out`
// receives three fixed-point coordinates for each vertex that ends without
// error, one record after the other, and `surface` (code translated to keep
// it) the vertex in full precision: x, y and z as doubles in the caller's
// mode and `defined` set (the caller clears it where a coordinate is not
// finite). `writeFixed` zero lets the row leave the slots p, q, x, y and z
// unwritten when it ends without error. The result holds the status in bits
// 0-31, the stack depth in bits 32-39 and the vertices done in 40-63.
using NativeEntry = uint64_t (*)(const NativeRowStart* row, int32_t* out, uint32_t count,
                                 uint32_t writeFixed, SurfacePoint* surface);

struct NativeRun {
  void* memory = nullptr;  // the mapped machine code; null when not translated
  size_t size = 0;
  NativeEntry entry = nullptr;
  int cachedSlots = 0;        // slots kept in registers within a run (for tests and measurements)
  int hoisted = 0;            // expressions computed once per row (likewise)
  int copiedStores = 0;       // stores whose value stays in a register for later loads (likewise)
  bool keepsSurface = false;  // writes the full-precision surface beside the records
  bool leavesOut = false;     // a failed routine leaves its vertex out (TranslateRun)
  // stores the quiet body of every vertex but a row's last leaves out (likewise)
  uint32_t storesLeftOut = 0;
  // What the code was made from, for RefreshNativeRun: the executor it is
  // bound to (its stackTop unused), the cancellation test, the program's
  // cells [0, cells) and the slots whose values the constant pool took, both
  // kept in the mapping's data page ahead of the code.
  Executor boundTo{};
  bool checksCancellation = false;
  uint32_t cells = 0;
  uint32_t pooledSlots = 0;
  uint32_t poolCount = 0;  // doubles in the pool
};

// Translates the per-vertex part of the executor's program (from the main
// label, or the whole program without one). The machine code is bound to
// the executor's arena, value stack, Friendly syntax option and cancellation
// request as they are now. checkCancellation false leaves out the test of the
// request at backward jumps (for measuring what it costs; every evaluation
// keeps it). Returns false, with nothing held, when the program
// is left to the interpreter. The value of each slot the run never stores
// (other than p, q, x, y and z) may be taken now, once: such slots must keep
// their bits from here to the last run, as they do within an evaluation.
// The working tables are `tables`, or without them tables for this call only.
// keepSurface false leaves out the full-precision surface (its entry
// argument is then not used). With leaveOut, a vertex whose run fails in an
// interpreter's routine (Negative value, Division by zero, Non-integer
// value) is left out as the grid walk leaves out an undefined vertex
// (HoleFromSlots: its record and point from the slots as the run left them,
// the point not defined), and the row goes on with the next vertex; the
// other errors still end the row.
bool TranslateRun(const Executor& executor, NativeRun* run, bool checkCancellation = true,
                  TranslatorTables* tables = nullptr, bool keepSurface = false,
                  bool leaveOut = false);

// `count` vertices of a row of the grid walk, the i-th with p = row.p plus
// i steps row.pStep (accumulated one addition at a time, as the walk does)
// and q = row.q, each as the walk runs one: sets the slots p and x to p, q and
// y to q and z to +0, runs the per-vertex part with the contract of Execute
// (the same status, stackTop where the interpreter would leave it, the same
// bits in every slot after the run, whatever its outcome), and on success
// writes floor((x - xmid) x 128), and the same of y and z, to the vertex's
// record (three int32 from out, the next vertex's after them). Stops at the
// first vertex that fails, with *done the vertices before it (count when none
// failed). A cancellation request is noticed at backward jumps only: the
// caller tests it between rows. A request noticed in the middle of a row
// may end it at the first backward jump of an earlier vertex (the row runs
// again from its start when the vertices do not depend on each other); the
// records from there up to the vertex that noticed it first are new then.
//
// writeFixed false relaxes that contract for a row that ends without error,
// and only for the five slots the walk itself sets before every run (p, q,
// x, y, z): they may keep any earlier bits. Within the runs they behave as
// slots (a run's own loads see its stores), and every other slot, the
// status, the depth and the records are the same. The grid walk uses it for
// every row but its last, since no one reads those slots between runs.
inline int RunNativeRow(const NativeRun& run, Executor* executor, const NativeRowStart& row,
                        int32_t* out, uint32_t count, bool writeFixed, uint32_t* done,
                        SurfacePoint* surface = nullptr) {
  uint64_t r = run.entry(&row, out, count, writeFixed, surface);
  const int status = static_cast<int32_t>(static_cast<uint32_t>(r));
  if (status == kRowLeftToInterpreter)
    return InterpretRow(executor, row, out, count, done, run.keepsSurface ? surface : nullptr);
  executor->stackTop = executor->stackBase + kValueBytes * static_cast<uint32_t>((r >> 32) & 0xFF);
  *done = static_cast<uint32_t>(r >> 40);
  return status;
}

// One vertex: a row of one.
inline int RunNative(const NativeRun& run, Executor* executor, const Real80* p, const Real80* q,
                     int32_t* out, bool writeFixed = true, SurfacePoint* point = nullptr) {
  const NativeRowStart row{*p, Real80{}, *q};
  uint32_t done;
  return RunNativeRow(run, executor, row, out, 1, writeFixed, &done, point);
}

// Whether the translated `run` still runs the executor's per-vertex part
// exactly as a new translation would: the same program cells, arena, value
// stack, Friendly option and cancellation request (and test), and every slot
// whose value the constant pool took still has a value of the same form
// (exact as a double; a power of two, or not). Then the pool takes the
// slots' values as they are now and the answer is true; else the run is
// left as it was. Saves a translation per evaluation when only values of
// the setup part or t changed. Not while the code runs.
bool RefreshNativeRun(NativeRun* run, const Executor& executor, bool checkCancellation = true,
                      bool keepSurface = false, bool leaveOut = false);

void ReleaseNativeRun(NativeRun* run);

}  // namespace qurve
