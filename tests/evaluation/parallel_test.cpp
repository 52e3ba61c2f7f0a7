// The walk split among threads against the walk in order (native code) and
// against the interpreter: the same records, status and slot bytes for
// stateless and stateful formulas, errors at chosen vertices and
// cancellation; and the analysis that decides which formulas may be split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "evaluation/pipeline.h"
#include "evaluation/settings_bridge.h"
#include "evaluation/worker_pool.h"
#include "runtime/fpu.h"
#include "runtime/native/independence.h"
#include "runtime/status.h"
#include "tests/runtime/program_builder.h"

namespace qurve {
namespace {

// The formula compiled into the chart's buffers (replacing its program), its
// settings taken over as a rebuild does.
void Recompile(Chart* chart, const std::string& text) {
  std::string listing;
  EXPECT_EQ(CompileChartListing(chart, text, &listing).error, kOk) << text;
  VariablesToSettings(&chart->arena);
  chart->executor.cancel = &chart->cancel;
}

// The formula compiled into a chart of its own.
std::unique_ptr<Chart> Compile(const std::string& text) {
  auto chart = std::make_unique<Chart>();
  // The bytes of the Data buffer the compiler leaves alone are compared too.
  std::memset(chart->arena.buffers, 0xA5, sizeof chart->arena.buffers);
  Recompile(chart.get(), text);
  return chart;
}

// The walk in order through the interpreter alone, with the points the
// surface should hold: the slots x, y and z as doubles in the walk's mode,
// defined when finite; from a vertex that fails on, none defined. With
// leaveOut, a vertex failing with an error the walk leaves out is converted
// as the run left the slots, not defined, and the walk goes on.
int InterpretedWalk(Executor* e, Vertex* out, SurfacePoint* points, uint32_t capacity,
                    bool leaveOut) {
  FormulaVariables& v = e->arena->variables;
  const Real80 zero = FromLongDouble(0);
  v.x = v.y = v.z = v.p = v.q = zero;
  SetEvaluationMode();
  int status = Execute(e, true);
  const SettingsBlock& s = e->arena->settings;
  const long double pmin = ToLongDouble(s.pmin), qmin = ToLongDouble(s.qmin);
  const long double pStep = (ToLongDouble(s.pmax) - pmin) / (s.pgran - 1);
  const long double qStep = (ToLongDouble(s.qmax) - qmin) / (s.qgran - 1);
  uint32_t n = 0;
  long double q = qmin;
  for (int32_t j = 0; j < s.qgran && n < capacity && status == kOk; ++j, q += qStep) {
    long double p = pmin;
    for (int32_t i = 0; i < s.pgran && n < capacity; ++i, p += pStep, ++n) {
      v.p = v.x = FromLongDouble(p);
      v.q = v.y = FromLongDouble(q);
      v.z = zero;
      if (e->cancel->load()) status = kEvaluationCancelled;
      if (status == kOk) status = Execute(e, false);
      const bool hole = leaveOut && LeavesOut(status);
      if (hole) status = kOk;
      if (status != kOk) break;
      const Real80* axis = &v.x;
      const Real80* mid = &v.xmid;
      for (int a = 0; a < 3; ++a)
        (&out[n].x)[a] = fpu::Fistp32((ToLongDouble(axis[a]) - ToLongDouble(mid[a])) * 128);
      double* point = &points[n].x;
      for (int a = 0; a < 3; ++a) point[a] = fpu::Fstp64(ToLongDouble(axis[a]));
      points[n].defined =
          !hole && std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
    }
  }
  const uint32_t records = static_cast<uint32_t>(std::min<uint64_t>(GridCount(s), capacity));
  for (uint32_t k = status == kOk ? records : n; k < records; ++k) points[k].defined = false;
  ResetNumericMode();
  return status;
}

struct Outcome {
  int status;
  std::vector<Vertex> records;
  std::vector<SurfacePoint> points;
  std::vector<uint8_t> slots;  // variables, settings and the Data buffer
  bool split = false;          // the walk ran in parts and succeeded
};

// The slots an evaluation leaves: variables, settings and the Data buffer.
// After a cancellation between two vertices p, q, x, y and z are left
// unspecified (every vertex sets them first): only the other slots count.
std::vector<uint8_t> SlotBytes(const Chart& chart, int status) {
  std::vector<uint8_t> bytes;
  auto append = [&bytes](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  FormulaVariables variables = chart.arena.variables;
  if (status == kEvaluationCancelled)
    for (Real80* v : {&variables.x, &variables.y, &variables.z, &variables.p, &variables.q})
      *v = FromLongDouble(0);
  append(&variables, sizeof variables);
  append(&chart.arena.settings, sizeof chart.arena.settings);
  append(chart.run.data, chart.run.dataSize);
  return bytes;
}

enum class Walk { kInParts, kInOrder, kInterpreted };

Outcome Evaluate(const std::string& text, Walk walk, bool cancelled, WorkerPool* pool,
                 bool leaveOut = false) {
  auto chart = Compile(text);
  constexpr uint32_t kCapacity = 200 * 200;
  Outcome o{kOk,
            std::vector<Vertex>(kCapacity, Vertex{0x5A5A5A5A, 7, -7}),
            std::vector<SurfacePoint>(kCapacity, SurfacePoint{1, 2, 3, true}),
            {}};
  const VertexSink sink{o.records.data(), kCapacity, o.points.data(), leaveOut};
  chart->cancel = cancelled;
  Executor* e = &chart->executor;
  // Every walk that may be split is, however small.
  WalkCache cache;
  cache.splitWork = 0;
  if (walk == Walk::kInterpreted)
    o.status = InterpretedWalk(e, o.records.data(), o.points.data(), kCapacity, leaveOut);
  else if (walk == Walk::kInParts)
    o.status = EvaluateCompiled(e, sink, nullptr, pool, &cache);
  else
    o.status = EvaluateCompiled(e, sink);
  o.split = cache.lastSplit;
  o.slots = SlotBytes(*chart, o.status);
  return o;
}

struct Case {
  const char* name;
  const char* text;
  bool independent;  // the analysis lets its rows run in parts
};

const Case kCases[] = {
    {"stateless", "z = sin(p) * cos(q) + atan(p - q);", true},
    {"temporaries", "a = p * q; b = a + 1; z = sqrt(b * b) / 4;", true},
    {"setup slots", "k = 2.5; w = 3; main; z = k * p + q - w;", true},
    {"outputs", "x = q; y = p; z = x * y / 16;", true},
    {"loop", "main; s = 0; i = 0; while (i < 10) { s += p * i; i += 1; } z = s / 40;", true},
    {"wide grid", "pgran = 200; qgran = 9; main; z = frac(p * q);", true},
    {"counter", "k = 0; main; k += 1; z = k / 100;", false},
    {"conditional store", "main; if (p > 0) a = 1; z = q;", false},
    {"error in the last row", "main; z = sqrt(1000 - (q + 10) * 50 - p);", true},
    {"error at the first vertex", "main; z = 1 / (q + 10);", true},
    // at the end of the second row only, which is slow: the other threads
    // have written the later rows by then, and must give their records back
    {"error after a slow row",
     "main; r = (q > -9.9) * (q < -9.5); i = 0; while (i < r * 3000) { i += 1; }\r\n"
     "z = sqrt(9.6 - p * r);",
     true},
    // 200 rows: the threads take them a few at a time; the error falls
    // inside a run of rows that a thread took (the rest of its run is never
    // computed) while the other threads have gone on past it
    {"error within a run of rows", "pgran = 20; qgran = 200; main; z = sqrt(4.95 - q);", true},
    {"error after state", "k = 0; main; k += 1; z = sqrt(2000 - k);", false},
    {"store before a loop exit", "main; i = 0; while (i < 3) { a = p; i += 1; } z = a;", false},
    {"row values", "main; z = p * sin(q * t + 1) + cos(t) / (q * q + 2);", true},
    // not a number where q > 9 (a NaN user variable), an infinity at p = 0
    {"not finite", "n = -1; main; if (q > 9) z = n - n + u; else z = 2 ^ (10000 / (p * p));", true},
    // 1 / (q - w) fails its check at the start of the row q = 0, and at p = 3
    // undefined at most vertices, the last among them; a slot of its own
    // stored only by the runs that get past the square root
    {"hemisphere", "main; z = sqrt(25 - p * p - q * q);", true},
    {"hemisphere with a slot", "main; r = 25 - p * p - q * q; w = sqrt(r); z = w;", true},
    {"holes and a counter", "k = 0; main; k += 1; z = sqrt(k - 2000) + 1 / frac(p);", false},
    {"row value fails mid row",
     "pmin = -4; pmax = 4; pgran = 9; qmin = -1; qmax = 1; qgran = 3; w = 0; main;"
     "z = p; if (p > 2) z = 1 / (q - w);",
     true},
};

class ParallelWalk : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { pool = new WorkerPool(3); }
  static void TearDownTestSuite() { delete pool; }
  static WorkerPool* pool;
};
WorkerPool* ParallelWalk::pool = nullptr;

TEST_P(ParallelWalk, SameRecordsStatusAndSlotsAsTheWalkInOrder) {
  const Case& c = GetParam();
  ASSERT_GT(pool->size(), 1);
  for (int mode = 0; mode < 4; ++mode) {
    const bool cancelled = mode & 1, leaveOut = mode & 2;
    SCOPED_TRACE(std::string(cancelled ? "cancelled" : "running") +
                 (leaveOut ? ", undefined left out" : ""));
    Outcome parts = Evaluate(c.text, Walk::kInParts, cancelled, pool, leaveOut);
    Outcome order = Evaluate(c.text, Walk::kInOrder, cancelled, pool, leaveOut);
    Outcome interpreted = Evaluate(c.text, Walk::kInterpreted, cancelled, pool, leaveOut);
    for (const Outcome* other : {&order, &interpreted}) {
      for (size_t k = 0; k < parts.records.size(); ++k)
        if (std::memcmp(&parts.records[k], &other->records[k], sizeof(Vertex)) != 0) {
          ADD_FAILURE() << "records differ first at " << k << ": " << parts.records[k].x << " "
                        << parts.records[k].y << " " << parts.records[k].z << " vs "
                        << other->records[k].x << " " << other->records[k].y << " "
                        << other->records[k].z;
          break;
        }
      EXPECT_EQ(parts.status, other->status);
      EXPECT_TRUE(parts.slots == other->slots) << "slots differ";
      // The full-precision points: bit for bit where defined, and defined
      // at the same vertices.
      for (size_t k = 0; k < parts.points.size(); ++k) {
        const SurfacePoint &a = parts.points[k], &b = other->points[k];
        if (a.defined != b.defined || (a.defined && std::memcmp(&a, &b, 24) != 0)) {
          ADD_FAILURE() << "points differ first at " << k << ": " << a.x << " " << a.y << " " << a.z
                        << " " << a.defined << " vs " << b.x << " " << b.y << " " << b.z << " "
                        << b.defined;
          break;
        }
      }
    }
    EXPECT_EQ(parts.split, c.independent && parts.status == kOk);
    if (leaveOut && !cancelled) {
      EXPECT_EQ(parts.status, kOk);
    }
  }
}

TEST_P(ParallelWalk, AnalysisAcceptsOnlyIndependentVertices) {
  auto chart = Compile(GetParam().text);
  EXPECT_EQ(VerticesIndependent(chart->executor), GetParam().independent);
}

INSTANTIATE_TEST_SUITE_P(Formulas, ParallelWalk, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  return name;
});

// One chart evaluated again and again with the translations kept in its
// cache, against a twin that compiles the same programs and walks in order
// without one: a new program in the same buffers, literals and setup values
// the constant pool took, the Friendly option, and a split after a failed one.
TEST_F(ParallelWalk, KeptTranslationsFollowTheProgramSlotsAndOptions) {
  struct Step {
    const char* text;  // compiled into both charts when it differs from the step before
    int32_t t;
    bool friendly;
  };
  const Step kSteps[] = {
      {"main; z = p / 2 + q;", 0, false},
      {"main; z = p / 3 + q;", 0, false},    // the same cells; 3 has no exact reciprocal
      {"main; z = p / 0.1 + q;", 0, false},  // a literal the pool cannot hold
      {"main; z = p - q;", 0, false},        // a shorter program
      {"k = t / 2; main; z = p * k;", 1, false},
      {"k = t / 2; main; z = p * k;", 3, false},  // a value the pool took changed
      {"main; z = p * sqrt(q * q + t / 4);", 1, false},
      {"main; z = p * sqrt(q * q + t / 4);", 6, false},  // t in a row's expression
      {"main; z = sqrt(p);", 0, false},
      {"main; z = sqrt(p);", 0, true},
      {"main; z = sqrt(p);", 0, false},
      {"main; z = sqrt(t - q);", 5, false},  // fails halfway: the rest as it was
      {"main; z = sqrt(t - q);", 20, false},
      {"main; z = sqrt(t - q);", 5, true},
  };
  auto cached = Compile(kSteps[0].text), twin = Compile(kSteps[0].text);
  constexpr uint32_t kCapacity = 200 * 200;
  std::vector<Vertex> records(kCapacity, Vertex{0x5A5A5A5A, 7, -7}), expected = records;
  WalkCache cache;
  cache.splitWork = 0;
  const char* compiled = kSteps[0].text;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(std::string(step.text) + " t = " + std::to_string(step.t) +
                 (step.friendly ? " friendly" : ""));
    if (std::strcmp(step.text, compiled) != 0) {
      Recompile(cached.get(), step.text);
      Recompile(twin.get(), step.text);
      compiled = step.text;
    }
    for (Chart* c : {cached.get(), twin.get()}) {
      c->arena.variables.t = FromLongDouble(step.t);
      c->executor.friendly = step.friendly;
    }
    const int status =
        EvaluateCompiled(&cached->executor, {records.data(), kCapacity}, nullptr, pool, &cache);
    EXPECT_EQ(status, EvaluateCompiled(&twin->executor, {expected.data(), kCapacity}));
    EXPECT_EQ(cache.lastSplit, status == kOk);
    EXPECT_EQ(std::memcmp(records.data(), expected.data(), kCapacity * sizeof(Vertex)), 0);
    EXPECT_TRUE(SlotBytes(*cached, status) == SlotBytes(*twin, status)) << "slots differ";
  }
}

// What the language cannot write: a run-time store to a setting slot, and a
// slot that shares bytes with another.
TEST(Independence, RefusesSettingStoresAndOverlappingSlots) {
  for (SlotRef setting : {kSlotXmid, kSlotTmax, kSlotPmin, kSlotQmax}) {
    testing::ProgramBuilder b;
    b.Main().Load(kSlotP).Store(setting).Store(kSlotZ).Op(kPrimDrop).End();
    EXPECT_FALSE(VerticesIndependent(b.executor()));
  }
  testing::ProgramBuilder b;
  SlotRef a = b.Slot(1);
  b.Main().Load(kSlotP).Store(a).Op(kPrimDrop).Load(a + 4).Store(kSlotZ).Op(kPrimDrop).End();
  EXPECT_FALSE(VerticesIndependent(b.executor()));
  testing::ProgramBuilder plain;
  plain.Main().Load(kSlotP).Store(a).Op(kPrimDrop).Load(a).Store(kSlotZ).Op(kPrimDrop).End();
  EXPECT_TRUE(VerticesIndependent(plain.executor()));
}

}  // namespace
}  // namespace qurve
