// Differential fuzzing of the native translation: any formula text that
// compiles is run vertex by vertex by the interpreter and by its machine-code
// translation, from the same state, and everything either could change must
// come out the same: status, stack depth, the vertex, every byte of the Data
// buffer, the fixed and setting slots and the working settings. A row of
// vertices is also compared, which the machine code runs in one call.
//
// Runs must end, and end the same way every time, without a clock: before
// every backward jump the program gets a budget check, the code a formula
// would compile from `if ((budget -= 1) >= 1) {} else return;`, so that after
// kJumpBudget jumps a run ends as at a return statement, in both engines.
// A program with backward jumps is also run with a cancellation request
// already set (its first backward jump ends the run with kEvaluationCancelled, exactly
// where the interpreter would stop, dirty registers written back).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "compiler/compiler.h"
#include "config/settings.h"
#include "runtime/code.h"
#include "runtime/executor.h"
#include "runtime/fpu.h"
#include "runtime/native/native_code.h"
#include "runtime/operators.h"
#include "runtime/run_block.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve {
namespace {

constexpr uint32_t kSize = 1024;
// Room for the program and a budget check (13 cells) before each of its
// backward jumps: at most one per two of its kSize / 4 cells.
constexpr uint32_t kCodeSize = kSize + kSize / 8 * 13 * 4;

// One arena and one cancellation request for every input.
SlotArena& arena = *new SlotArena(DefaultSettingsBlock());
std::atomic<bool> cancel{false};

// Everything a per-vertex run may write, as bytes.
struct State {
  std::vector<uint8_t> data;
  FormulaVariables variables;
  SettingsBlock settings;
};

State Capture(const RunBlock& run) {
  State s;
  s.data.assign(run.data, run.data + run.dataSize);
  s.variables = arena.variables;
  s.settings = arena.settings;
  return s;
}

void Restore(const RunBlock& run, const State& s) {
  std::memcpy(run.data, s.data.data(), run.dataSize);
  arena.variables = s.variables;
  arena.settings = s.settings;
}

bool Same(const State& a, const State& b) {
  return a.data == b.data && std::memcmp(&a.variables, &b.variables, sizeof a.variables) == 0 &&
         std::memcmp(&a.settings, &b.settings, sizeof a.settings) == 0;
}

struct Outcome {
  int status;
  uint8_t* stackTop;
  int32_t vertex[3];
};

int32_t Fixed(const Real80& v, const Real80& mid) {
  return fpu::Fistp32((ToLongDouble(v) - ToLongDouble(mid)) * 128);
}

Outcome Interpret(Executor* ex, Real80 p, Real80 q) {
  FormulaVariables& v = arena.variables;
  v.p = v.x = p;
  v.q = v.y = q;
  v.z = FromLongDouble(0);
  Outcome o{};
  SetEvaluationMode();
  o.status = Execute(ex, false);
  if (o.status == kOk)
    for (int axis = 0; axis < 3; ++axis) o.vertex[axis] = Fixed((&v.x)[axis], (&v.xmid)[axis]);
  ResetNumericMode();
  o.stackTop = ex->stackTop;
  return o;
}

Outcome Native(const NativeRun& run, Executor* ex, Real80 p, Real80 q) {
  Outcome o{};
  SetEvaluationMode();
  o.status = RunNative(run, ex, &p, &q, o.vertex);
  ResetNumericMode();
  o.stackTop = ex->stackTop;
  return o;
}

constexpr long double kJumpBudget = 100;

// The two slots of the budget check, after the compiler's Data buffer.
struct Budget {
  Real80* left;
  Real80* one;
};

// Copies the program into run.executable with the budget check before every
// backward jump, moving jump targets and the main label along. False when a
// jump target is not the start of a cell sequence (nothing then runs).
bool AddBudgetChecks(Executor* ex, const RunBlock& run, uint32_t cells, const Budget& budget,
                     bool* loops) {
  const std::vector<Cell> old(ex->code, ex->code + cells);
  const Cell left = Cell(RefOfSlot(&arena, budget.left));
  const Cell one = Cell(RefOfSlot(&arena, budget.one));
  // load left; load one; sub; store left; load one; ge; jumpif <the jump>; end
  // (a comparison, as the subtraction gives -0 when rounding downwards).
  constexpr size_t kCheckCells = 13;
  std::vector<int64_t> moved(cells, -1);         // new index of each old cell sequence start
  std::vector<std::pair<size_t, Cell>> targets;  // operand cells to move: where, old target
  std::vector<Cell> out;
  *loops = false;
  for (uint32_t i = 0; i < cells; ++i) {
    const Cell c = old[i];
    const bool jump = c != kEndCell && kPrimitiveInfo[c].kind == kTargetOperand;
    moved[i] = static_cast<int64_t>(out.size());  // a jump to a checked jump runs the check too
    if (jump && i + 1 < cells && old[i + 1] <= i) {
      const Cell after = static_cast<Cell>(out.size() + kCheckCells);
      out.insert(out.end(), {kPrimLoad, left, kPrimLoad, one, kPrimSub, kPrimStore, left, kPrimLoad,
                             one, kPrimGe, kPrimJumpIfTrue, after, kEndCell});
      *loops = true;
    }
    out.push_back(c);
    if (c == kEndCell || OperandCells(c) == 0) continue;
    if (++i >= cells) return false;
    if (jump) targets.push_back({out.size(), old[i]});
    out.push_back(old[i]);
  }
  if (out.size() * sizeof(Cell) > run.executableSize) return false;
  for (auto [at, target] : targets) {
    if (target >= cells || moved[target] < 0) return false;
    out[at] = static_cast<Cell>(moved[target]);
  }
  if (ex->mainLabel != kNoMainLabel) {
    if (static_cast<uint32_t>(ex->mainLabel) >= cells || moved[ex->mainLabel] < 0) return false;
    ex->mainLabel = static_cast<int32_t>(moved[ex->mainLabel]);
  }
  std::copy(out.begin(), out.end(), run.executable);
  return true;
}

// One vertex both ways from the same state, with the full budget; aborts on
// any difference.
void Compare(Executor* ex, const NativeRun& native, const RunBlock& run, const Budget& budget,
             Real80 p, Real80 q, bool presetCancel) {
  *budget.left = FromLongDouble(kJumpBudget);
  State start = Capture(run);
  cancel = presetCancel;
  Outcome a = Interpret(ex, p, q);
  State afterInterpreter = Capture(run);

  Restore(run, start);
  for (Real80* s : {&arena.variables.p, &arena.variables.q, &arena.variables.x, &arena.variables.y,
                    &arena.variables.z})
    *s = FromLongDouble(42);  // the translation must write these itself
  Outcome n = Native(native, ex, p, q);
  State afterNative = Capture(run);
  cancel = false;

  if (a.status != n.status || a.stackTop != n.stackTop || !Same(afterInterpreter, afterNative))
    std::abort();
  if (a.status == kOk && std::memcmp(a.vertex, n.vertex, sizeof a.vertex) != 0) std::abort();
  Restore(run, afterInterpreter);  // both agree; go on from there
}

// A row of `count` vertices both ways from the same state: the native code
// runs a row's vertices but the last through its quiet body when it has one,
// so a row is compared as a whole (records, vertices done, status, depth and
// every slot), stopping at the first vertex that fails.
void CompareRow(Executor* ex, const NativeRun& native, const RunBlock& run, const Budget& budget,
                const NativeRowStart& row, uint32_t count) {
  *budget.left = FromLongDouble(kJumpBudget);
  const State start = Capture(run);
  std::vector<Real80> ps;
  SetEvaluationMode();
  for (long double p = ToLongDouble(row.p); ps.size() < count; p += ToLongDouble(row.pStep))
    ps.push_back(FromLongDouble(p));
  ResetNumericMode();
  std::vector<int32_t> a(3 * count, 0x5A5A5A5A), n(a);
  uint32_t doneA = 0;
  int statusA = kOk;
  for (; doneA < count; ++doneA) {
    Outcome o = Interpret(ex, ps[doneA], row.q);
    statusA = o.status;
    if (statusA != kOk) break;
    std::copy(o.vertex, o.vertex + 3, &a[3 * doneA]);
  }
  uint8_t* const topA = ex->stackTop;
  const State afterInterpreter = Capture(run);

  Restore(run, start);
  for (Real80* s : {&arena.variables.p, &arena.variables.q, &arena.variables.x, &arena.variables.y,
                    &arena.variables.z})
    *s = FromLongDouble(42);
  uint32_t doneN = 0;
  SetEvaluationMode();
  const int statusN = RunNativeRow(native, ex, row, n.data(), count, true, &doneN);
  ResetNumericMode();
  if (statusA != statusN || doneA != doneN || topA != ex->stackTop || a != n ||
      !Same(afterInterpreter, Capture(run)))
    std::abort();
  Restore(run, afterInterpreter);
}

}  // namespace
}  // namespace qurve

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qurve;
  if (size < 1) return 0;
  arena.settings = DefaultSettingsBlock();
  std::vector<uint8_t> text(data + 1, data + size);
  text.push_back(0);

  // The compiler sees buffers of kSize bytes; the run block is larger, for
  // the budget checks' cells and slots.
  static std::vector<uint8_t> workspace(3 * kSize);
  CompilerBlock w = EqualCompilerBlock(workspace.data(), kSize);
  RunBlock run;
  AllocateRunBlock(&arena, kCodeSize, kSize + 2 * 10, kSize, &run);
  RunBlock compiled = run;
  compiled.executableSize = kSize;
  compiled.dataSize = kSize;
  Executor ex{};
  CompileResult r =
      CompileProgram(text.data(), static_cast<uint32_t>(text.size()), w, compiled, &ex);
  if (r.error != kOk) return 0;
  ex.friendly = data[0] & 1;
  ex.cancel = &cancel;
  Budget budget{reinterpret_cast<Real80*>(run.data + kSize),
                reinterpret_cast<Real80*>(run.data + kSize + 10)};
  *budget.one = FromLongDouble(1);
  bool loops;
  if (!AddBudgetChecks(&ex, run, r.codeCells, budget, &loops)) return 0;

  // Whatever the setup part's outcome, the per-vertex runs start from the
  // state it leaves.
  *budget.left = FromLongDouble(kJumpBudget);
  SetEvaluationMode();
  Execute(&ex, true);
  ResetNumericMode();

  // Made once for the whole run of the fuzzer: making them is most of a
  // translation's cost.
  static TranslatorTables tables;
  NativeRun native;
  if (!TranslateRun(ex, &native, true, &tables)) return 0;
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inputs[][2] = {{1, 2}, {-0.0L, 0.0L}, {nan, 1}, {-2.5L, 0.5L}, {1e300L, -7}};
  // Without a backward jump a cancellation request changes nothing.
  for (bool preset : {false, true}) {
    if (preset && !loops) break;
    for (const auto& in : inputs)
      Compare(&ex, native, run, budget, FromLongDouble(in[0]), FromLongDouble(in[1]), preset);
  }
  // 1, 0.5, 0, -0.5, -1
  const NativeRowStart row{FromLongDouble(1), FromLongDouble(-0.5L), FromLongDouble(0.5L)};
  CompareRow(&ex, native, run, budget, row, 5);
  ReleaseNativeRun(&native);
  return 0;
}
