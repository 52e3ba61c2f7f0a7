// Evaluation of a 200 x 200 grid, three ways per formula: (a) the compiled
// program through EvaluateCompiled, (b) native x87 code, (c) muParser.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "evaluation/grid.h"
#include "evaluation/worker_pool.h"
#include "runtime/native/native_code.h"
#include "runtime/operators.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve::bench {
namespace {

constexpr uint32_t kRecords = uint32_t{kGrid} * kGrid;

bool SameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0;
}

// A pool of `threads` threads (the calling one included), made once.
WorkerPool* Threads(int threads) {
  static std::map<int, std::unique_ptr<WorkerPool>> pools;
  std::unique_ptr<WorkerPool>& pool = pools[threads];
  if (!pool) pool = std::make_unique<WorkerPool>(threads);
  return pool.get();
}

// One core (pool null) or all of them; with the full-precision surface as
// the chart keeps it, or (keepSurface false) the records alone; undefined
// points left out or not (none of these formulas has one).
void Compiled(benchmark::State& state, const Formula* f, WorkerPool* pool, bool keepSurface,
              bool leaveOut) {
  CompiledFormula c = CompileFormula(f->program);
  if (c.error != kOk) return state.SkipWithError("the formula does not compile");
  std::vector<Vertex> out(kRecords), native(kRecords);
  std::vector<SurfacePoint> points(kRecords);
  const VertexSink sink{out.data(), kRecords, keepSurface ? points.data() : nullptr, leaveOut};
  f->native(c.grid, native.data());
  // As a chart evaluates: what one evaluation translates, the next uses again.
  WalkCache cache;
  // Every figure is of an exact result: the run must match the native limit
  // bit for bit, vertex for vertex.
  if (EvaluateCompiled(&c.executor, sink, nullptr, pool, &cache) != kOk)
    return state.SkipWithError("evaluation failed");
  if (!SameVertices(out, native)) return state.SkipWithError("differs from the native result");
  for (auto _ : state) {
    EvaluateCompiled(&c.executor, sink, nullptr, pool, &cache);
    benchmark::DoNotOptimize(out.data());
  }
}

void Native(benchmark::State& state, const Formula* f) {
  CompiledFormula c = CompileFormula(f->program);  // for the grid settings
  std::vector<Vertex> out(kRecords);
  for (auto _ : state) {
    f->native(c.grid, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// A coordinate as the chart stores it, from double.
inline int32_t Fixed(double v) {
  double f = std::floor(v * 128);
  return (f >= -2147483648.0 && f <= 2147483647.0) ? static_cast<int32_t>(f) : INT32_MIN;
}

// muParser in its bytecode mode: the expression is parsed once, then every
// vertex sets p and q and evaluates.
void MuParser(benchmark::State& state, const Formula* f) {
  CompiledFormula c = CompileFormula(f->program);
  std::map<std::string, double> vars;
  mu::Parser parser;
  try {
    for (const char* name : {"p", "q", "r", "s", "a", "b", "c", "d", "w", "h", "k", "m", "n"})
      parser.DefineVar(name, &vars[name]);
    parser.SetExpr(f->muparser);
    int n = 0;
    parser.Eval(n);
  } catch (const mu::Parser::exception_type& e) {
    return state.SkipWithError(e.GetMsg().c_str());
  }
  double& p = vars["p"];
  double& q = vars["q"];
  const GridSpec& g = c.grid;
  double pmin = static_cast<double>(g.pmin), qmin = static_cast<double>(g.qmin);
  double pStep = static_cast<double>((g.pmax - g.pmin) / (g.pgran - 1));
  double qStep = static_cast<double>((g.qmax - g.qmin) / (g.qgran - 1));
  std::vector<Vertex> out(kRecords);
  for (auto _ : state) {
    Vertex* v = out.data();
    q = qmin;
    for (int32_t j = 0; j < g.qgran; ++j, q += qStep) {
      p = pmin;
      for (int32_t i = 0; i < g.pgran; ++i, p += pStep) {
        int n = 0;
        double* r = parser.Eval(n);
        if (f->muOutputs == 3)
          *v++ = {Fixed(r[n - 3]), Fixed(r[n - 2]), Fixed(r[n - 1])};
        else
          *v++ = {Fixed(p), Fixed(q), Fixed(r[n - 1])};
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}

// Undefined points left out: the hemisphere, undefined outside its circle
// (about four vertices in five of the grid), and the same grid and
// operations without an undefined point (a sphere wider than the grid).
void Holes(benchmark::State& state, const char* text, WorkerPool* pool) {
  CompiledFormula c = CompileFormula(text);
  if (c.error != kOk) return state.SkipWithError("the formula does not compile");
  std::vector<Vertex> out(kRecords);
  std::vector<SurfacePoint> points(kRecords);
  const VertexSink sink{out.data(), kRecords, points.data(), true};
  WalkCache cache;
  if (EvaluateCompiled(&c.executor, sink, nullptr, pool, &cache) != kOk)
    return state.SkipWithError("evaluation failed");
  for (auto _ : state) {
    EvaluateCompiled(&c.executor, sink, nullptr, pool, &cache);
    benchmark::DoNotOptimize(out.data());
  }
}

// The cost of noticing a cancellation: the loop formula (two backward jumps
// per iteration, 100 per vertex) walked with the translation that tests
// the cancellation request at every backward jump and the walk's test per row,
// against the same walk translated and run without either.
void Cancellation(benchmark::State& state, bool check) {
  const Formula& loop = Formulas()[4];
  CompiledFormula c = CompileFormula(loop.program);
  std::atomic<bool> cancel{false};
  c.executor.cancel = &cancel;
  NativeRun run;
  if (c.error != kOk || !TranslateRun(c.executor, &run, check))
    return state.SkipWithError("not translated");
  const GridSpec& g = c.grid;
  std::vector<Vertex> out(kRecords);
  for (auto _ : state) {
    SetEvaluationMode();
    long double pStep = (g.pmax - g.pmin) / (g.pgran - 1),
                qStep = (g.qmax - g.qmin) / (g.qgran - 1);
    long double q = g.qmin;
    NativeRowStart row{FromLongDouble(g.pmin), FromLongDouble(pStep), {}};
    Vertex* v = out.data();
    for (int32_t j = 0; j < g.qgran; ++j, q += qStep, v += g.pgran) {
      if (check && cancel.load(std::memory_order_relaxed)) break;
      row.q = FromLongDouble(q);
      uint32_t done;
      RunNativeRow(run, &c.executor, row, &v->x, g.pgran, false, &done);
    }
    ResetNumericMode();
  }
  ReleaseNativeRun(&run);
}

}  // namespace

void RegisterEvaluation() {
  benchmark::RegisterBenchmark("Cancel/Loop/checked", Cancellation, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Cancel/Loop/unchecked", Cancellation, false)
      ->Unit(benchmark::kMillisecond);
  struct HoleCase {
    const char* name;
    const char* text;
  };
  static const HoleCase kHoleCases[] = {
      {"Holes/hemisphere", "pgran = 200; qgran = 200; z = sqrt(25 - p * p - q * q);"},
      {"Holes/sphere", "pgran = 200; qgran = 200; z = sqrt(225 - p * p - q * q);"}};
  for (const HoleCase& h : kHoleCases) {
    benchmark::RegisterBenchmark(h.name, Holes, h.text, nullptr)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(h.name) + ThreadsSuffix(ProcessorCount())).c_str(),
                                 Holes, h.text, Threads(ProcessorCount()))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const Formula& f : Formulas()) {
    std::string base = std::string("Eval/") + f.name;
    benchmark::RegisterBenchmark((base + "/compiled").c_str(), Compiled, &f, nullptr, true, false)
        ->Unit(benchmark::kMillisecond);
    // The same without the full-precision surface, right after it.
    benchmark::RegisterBenchmark((base + "/records-only").c_str(), Compiled, &f, nullptr, false, false)
        ->Unit(benchmark::kMillisecond);
    // With undefined points left out (there are none).
    benchmark::RegisterBenchmark((base + "/holes").c_str(), Compiled, &f, nullptr, true, true)
        ->Unit(benchmark::kMillisecond);
    // Wall time: the other threads' work is not the calling thread's CPU
    // time. All cores, and each smaller number of threads from two on.
    for (int threads = 2; threads <= ProcessorCount(); ++threads)
      benchmark::RegisterBenchmark((base + ThreadsSuffix(threads)).c_str(), Compiled, &f,
                                   Threads(threads), true, false)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    benchmark::RegisterBenchmark((base + "/native").c_str(), Native, &f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/muparser").c_str(), MuParser, &f)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace qurve::bench
