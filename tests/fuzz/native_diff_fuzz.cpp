// Differential fuzzing of the native translation: any formula text that
// compiles is run vertex by vertex by the interpreter and by its machine-code
// translation, from the same state, and everything either could change must
// come out the same: status, stack depth, the vertex, every byte of the Data
// buffer, the fixed and setting slots and the working settings.
//
// Runs must end deterministically, so each input is tried twice: once with a
// cancellation request already set (every backward jump ends the run with
// code 28, exactly where the interpreter would stop, dirty registers written
// back), and once freely under a watchdog, compared only when neither run
// was cancelled by it.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "compiler/compiler.h"
#include "config/settings.h"
#include "runtime/executor.h"
#include "runtime/fpu.h"
#include "runtime/native_code.h"
#include "runtime/operators.h"
#include "runtime/run_block.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve {
namespace {

constexpr uint32_t kSize = 1024;

// Everything a per-vertex run may write, as bytes.
struct State {
  std::vector<uint8_t> data;
  FormulaVariables variables;
  SettingsBlock settings;
};

State Capture(const RunBlock& run) {
  State s;
  s.data.assign(run.data, run.data + run.dataSize);
  s.variables = formulaVariables;
  s.settings = workingSettings;
  return s;
}

void Restore(const RunBlock& run, const State& s) {
  std::memcpy(run.data, s.data.data(), run.dataSize);
  formulaVariables = s.variables;
  workingSettings = s.settings;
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
  FormulaVariables& v = formulaVariables;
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

// Cancels whatever runs once the time allowed has passed; tells whether it did.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
            fired_ = true;
            cancelEvaluation = true;
          }
        }) {}
  bool Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// One vertex both ways from the same state; aborts on any difference.
// Returns false when the comparison was void (a watchdog cancellation).
bool Compare(Executor* ex, const NativeRun& native, const RunBlock& run, Real80 p, Real80 q,
             bool presetCancel) {
  State start = Capture(run);
  cancelEvaluation = presetCancel;
  Watchdog* dog = presetCancel ? nullptr : new Watchdog;
  Outcome a = Interpret(ex, p, q);
  bool voidRun = dog && dog->Stop();
  delete dog;
  State afterInterpreter = Capture(run);

  Restore(run, start);
  for (Real80* s : {&formulaVariables.p, &formulaVariables.q, &formulaVariables.x,
                    &formulaVariables.y, &formulaVariables.z})
    *s = FromLongDouble(42);  // the translation must write these itself
  cancelEvaluation = presetCancel;
  dog = presetCancel ? nullptr : new Watchdog;
  Outcome n = Native(native, ex, p, q);
  voidRun = (dog && dog->Stop()) || voidRun;
  delete dog;
  State afterNative = Capture(run);
  cancelEvaluation = false;
  if (voidRun) return false;

  if (a.status != n.status || a.stackTop != n.stackTop || !Same(afterInterpreter, afterNative))
    std::abort();
  if (a.status == kOk && std::memcmp(a.vertex, n.vertex, sizeof a.vertex) != 0) std::abort();
  Restore(run, afterInterpreter);  // both agree; go on from there
  return true;
}

}  // namespace
}  // namespace qurve

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qurve;
  if (size < 1) return 0;
  ResetAllSettings();
  configBlock.flags[0] = data[0] & 1;
  std::vector<uint8_t> text(data + 1, data + size);
  text.push_back(0);

  static std::vector<uint8_t> workspace(3 * kSize);
  CompilerBlock w{workspace.data(), kSize, workspace.data() + kSize, kSize,
                  workspace.data() + 2 * kSize, kSize};
  RunBlock run;
  AllocateRunBlock(kSize, kSize, kSize, &run);
  Executor ex{};
  CompileResult r = CompileProgram(text.data(), static_cast<uint32_t>(text.size()), w, run, &ex);
  if (r.error != kOk) return 0;

  cancelEvaluation = true;  // a setup part that loops ends at its first backward jump
  SetEvaluationMode();
  int setup = Execute(&ex, true);
  ResetNumericMode();
  cancelEvaluation = false;
  if (setup != kOk && setup != kEvaluationCancelled) return 0;

  NativeRun native;
  if (!TranslateRun(ex, &native)) return 0;
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inputs[][2] = {{1, 2}, {-0.0L, 0.0L}, {nan, 1}, {-2.5L, 0.5L}, {1e300L, -7}};
  for (bool preset : {true, false})
    for (const auto& in : inputs)
      Compare(&ex, native, run, FromLongDouble(in[0]), FromLongDouble(in[1]), preset);
  ReleaseNativeRun(&native);
  return 0;
}
