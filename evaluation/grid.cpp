#include "evaluation/grid.h"

#include <algorithm>
#include <memory>
#include <new>

#include "config/settings.h"
#include "evaluation/worker_pool.h"
#include "runtime/fpu.h"
#include "runtime/native/independence.h"
#include "runtime/native_code.h"
#include "runtime/operators.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve {

bool SizeVertexBuffers(VertexBuffers* buffers, const SettingsBlock& settings) {
  uint64_t count = GridCount(settings);
  size_t bytes = count * sizeof(Vertex);
  bool ok = count <= UINT32_MAX / sizeof(Vertex) && ResizeBlock(&buffers->vertices, bytes) &&
            ResizeBlock(&buffers->projected, bytes);
  // After a failure one block may have its new size and the other its old:
  // capacity counts only what both hold.
  size_t held = std::min(buffers->vertices.size, buffers->projected.size);
  buffers->capacity = static_cast<uint32_t>(held / sizeof(Vertex));
  return ok;
}

void FreeVertexBuffers(VertexBuffers* buffers) {
  FreeBlock(&buffers->vertices);
  FreeBlock(&buffers->projected);
  buffers->capacity = 0;
}

namespace {

constexpr long double kPositiveZero = 0.0L;

// Slots are written and read with the x87's own 80-bit store and load (exact
// copies of the bits): the executor's loads of p, q, x, y and z that follow a
// write then take the stored value straight from the store, where a write in
// integer pieces would make every such load wait for the memory.
inline void SetSlot(Real80* slot, long double v) { fpu::Fstp80(slot, v); }
inline long double Slot(const Real80& slot) { return fpu::Fld80(&slot); }

// The walk of both evaluations over the grid of the settings: rows of q
// from qmin, points of p from pmin, with accumulated steps, at most as many
// points as the sink holds. The walk keeps its own p and q: a formula can
// only read those slots, and pmin is re-read at every row, so a run-time
// store to it shifts the rows that follow. row(p, pStep, q, n, count) runs
// the row whose first point is p, its first record n, with `count` points;
// a status other than kOk ends the walk with it. The steps round in the
// caller's mode.
template <class Row>
inline int WalkRows(const SettingsBlock& s, const VertexSink& sink, Row row) {
  int32_t pgran = s.pgran, qgran = s.qgran;
  long double pStep = (Slot(s.pmax) - Slot(s.pmin)) / (pgran - 1);
  long double qStep = (Slot(s.qmax) - Slot(s.qmin)) / (qgran - 1);
  uint64_t count = GridCount(s);
  uint32_t records = count < sink.capacity ? static_cast<uint32_t>(count) : sink.capacity, n = 0;
  long double q = Slot(s.qmin);
  for (int32_t j = 0; j < qgran && n < records; ++j, q += qStep) {
    const uint32_t inRow = std::min(static_cast<uint32_t>(pgran), records - n);
    if (int status = row(Slot(s.pmin), pStep, q, n, inRow); status != kOk) return status;
    n += inRow;
  }
  return kOk;
}

// The walk point by point: visit(p, q, n) for record n.
template <class Visit>
inline int WalkGrid(const SettingsBlock& s, const VertexSink& sink, Visit visit) {
  return WalkRows(
      s, sink,
      [&visit](long double p, long double pStep, long double q, uint32_t n, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, p += pStep)
          if (int status = visit(p, q, n + i); status != kOk) return status;
        return kOk;
      });
}

// (value - mid) x 128 floored into int32 (the mode is toward minus infinity);
// not-a-number and out-of-range give -2147483648.
inline int32_t FixedPoint(const Real80& value, const Real80& mid) {
  return fpu::Fistp32((Slot(value) - Slot(mid)) * 128);
}

// The per-vertex part runs as native code when it can be translated, by the
// interpreter otherwise; both give the same results and errors.
// The native code runs a whole row per call. It takes p and q from copies
// written at the start of the row, long before the runs read them (a read
// of a ten-byte value stored just before waits for the store to reach the
// cache); it keeps p, q, x, y and z in registers, writes them to their slots
// only at an error and after the last vertex, and converts each vertex from
// its registers.
struct VertexRunner {
  Executor* executor;
  NativeRun native;
  bool translated;
  Real80 rowP[kMaxGridPoints];
  Real80 q;
};

// The p values of one row, accumulated exactly as the walk does.
void CopyRow(VertexRunner* r, long double p, long double pStep, long double q, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i, p += pStep) SetSlot(&r->rowP[i], p);
  SetSlot(&r->q, q);
}

// `count` vertices of a row from record n on through the native code, with
// a cancellation request noticed before the row (and at the program's
// backward jumps). writeFixed as for RunNativeRow.
int NativeRow(VertexRunner* r, long double p, long double pStep, long double q, Vertex* out,
              uint32_t count, bool writeFixed) {
  const std::atomic<bool>* cancel = r->executor->cancel;
  if (cancel && cancel->load(std::memory_order_relaxed)) return kEvaluationCancelled;
  CopyRow(r, p, pStep, q, count);
  uint32_t done;
  return RunNativeRow(r->native, r->executor, r->rowP, &r->q, &out->x, count, writeFixed, &done);
}

// One vertex through the interpreter: the walk's slot writes, the run, and
// the conversion from the slots.
int InterpretVertex(Executor* executor, long double p, long double q, Vertex* out) {
  FormulaVariables& v = executor->arena->variables;
  SetSlot(&v.p, p);
  SetSlot(&v.x, p);
  SetSlot(&v.q, q);
  SetSlot(&v.y, q);
  SetSlot(&v.z, kPositiveZero);
  if (int status = Execute(executor, false); status != kOk) return status;
  *out = {FixedPoint(v.x, v.xmid), FixedPoint(v.y, v.ymid), FixedPoint(v.z, v.zmid)};
  return kOk;
}

int WalkCompiled(VertexRunner* r, const VertexSink& sink) {
  // The settings are read where the program can change them (pmin at every
  // row), never copied.
  const SettingsBlock& s = r->executor->arena->settings;
  if (r->translated) {
    const uint64_t count = GridCount(s);
    const uint32_t records = count < sink.capacity ? static_cast<uint32_t>(count) : sink.capacity;
    // Only the last row writes p, q, x, y and z back: each run sets them
    // before use, so the slots need only the state the walk ends in.
    return WalkRows(s, sink,
                    [r, &sink, records](long double p, long double pStep, long double q, uint32_t n,
                                        uint32_t inRow) {
                      return NativeRow(r, p, pStep, q, &sink.vertices[n], inRow,
                                       n + inRow == records);
                    });
  }
  const std::atomic<bool>* cancel = r->executor->cancel;
  return WalkGrid(s, sink, [r, cancel, &sink](long double p, long double q, uint32_t n) -> int {
    if (cancel && cancel->load(std::memory_order_relaxed)) return kEvaluationCancelled;
    return InterpretVertex(r->executor, p, q, &sink.vertices[n]);
  });
}

// The walk split among threads: what every share reads, and where it writes.
struct SharedWalk {
  const Executor* main;
  WorkerPool* pool;
  long double pmin, pStep;
  const long double* rowQ;  // q of every row, accumulated as the walk does
  int32_t pgran, rows;
  uint32_t records;
  Vertex* out;  // indexed like the sink
  int parts;
};

// Rows [first, end) of the walk with a copy of the slots, the executor's
// program (read only), and a value stack and native code of its own.
int WalkShare(const SharedWalk& w, int part) {
  const int32_t first = w.rows * part / w.parts, end = w.rows * (part + 1) / w.parts;
  if (first >= end) return kOk;
  SlotArena* arena = w.pool->PartSlots(part);
  if (!arena) return kNotEnoughMemory;
  const SlotArena& from = *w.main->arena;
  const uint8_t* data = from.buffers;  // the Data buffer lies between the code and the stack
  CopySlots(from, data, static_cast<uint32_t>(w.main->stackBase - data), arena);
  Executor e = *w.main;
  const ptrdiff_t shift =
      reinterpret_cast<uint8_t*>(arena) - reinterpret_cast<const uint8_t*>(&from);
  e.arena = arena;
  e.stackBase += shift;
  e.stackLimit += shift;
  e.stackTop = e.stackBase;
  auto r = std::make_unique<VertexRunner>();
  r->executor = &e;
  r->translated = TranslateRun(e, &r->native);
  int status = kOk;
  SetEvaluationMode();
  for (int32_t j = first; j < end && status == kOk; ++j) {
    long double p = w.pmin, q = w.rowQ[j];
    uint32_t n = static_cast<uint32_t>(j) * static_cast<uint32_t>(w.pgran);
    if (r->translated) {
      status = NativeRow(r.get(), p, w.pStep, q, &w.out[n],
                         std::min(static_cast<uint32_t>(w.pgran), w.records - n), false);
      continue;
    }
    for (int32_t i = 0; i < w.pgran && n < w.records; ++i, p += w.pStep, ++n) {
      if (e.cancel && e.cancel->load(std::memory_order_relaxed)) {
        status = kEvaluationCancelled;
        break;
      }
      status = InterpretVertex(&e, p, q, &w.out[n]);
      if (status != kOk) break;
    }
  }
  ResetNumericMode();
  ReleaseNativeRun(&r->native);
  return status;
}

// Not a status (kOk is -1, errors are 0 and up): the walk in parts declined.
constexpr int kWalkInOrder = -2;
constexpr int kMaxParts = 64;

// The walk in parts, into a buffer of its own that reaches the sink only when
// every part succeeded; then the last vertex runs once more in the arena, so
// that the slots are as the walk in order leaves them (every slot the part
// stores, it stores in every run, so the last run alone decides them). Else
// kWalkInOrder, with the sink and the arena untouched.
int WalkInParts(Executor* e, const VertexSink& sink, WorkerPool* pool) {
  const SettingsBlock& s = e->arena->settings;
  const uint64_t count = GridCount(s);
  const uint32_t records = count < sink.capacity ? static_cast<uint32_t>(count) : sink.capacity;
  if (records == 0 || s.pgran > kMaxGridPoints) return kWalkInOrder;
  const int32_t rows = static_cast<int32_t>((uint64_t{records} + s.pgran - 1) / s.pgran);
  Block rowQ, staging;
  if (!ResizeBlock(&rowQ, sizeof(long double) * rows) ||
      !ResizeBlock(&staging, sizeof(Vertex) * records)) {
    FreeBlock(&rowQ);
    return kWalkInOrder;
  }
  // The steps and the rows' q exactly as WalkGrid takes them.
  const long double pStep = (Slot(s.pmax) - Slot(s.pmin)) / (s.pgran - 1);
  const long double qStep = (Slot(s.qmax) - Slot(s.qmin)) / (s.qgran - 1);
  long double* qs = BlockData<long double>(rowQ);
  long double q = Slot(s.qmin);
  for (int32_t j = 0; j < rows; ++j, q += qStep) qs[j] = q;
  const SharedWalk w{e,
                     pool,
                     Slot(s.pmin),
                     pStep,
                     qs,
                     s.pgran,
                     rows,
                     records,
                     BlockData<Vertex>(staging),
                     std::min(pool->size(), kMaxParts)};
  int status[kMaxParts];
  pool->Run([&](int part) {
    if (part < w.parts) status[part] = WalkShare(w, part);
  });
  SetEvaluationMode();  // this thread's share ended in round to nearest
  int result = kOk;
  for (int part = 0; part < w.parts; ++part)
    if (status[part] != kOk) result = kWalkInOrder;
  if (result == kOk) {
    std::copy_n(BlockData<Vertex>(staging), records, sink.vertices);
    const uint32_t last = records - 1;
    long double p = Slot(s.pmin);
    for (uint32_t i = 0; i < last % static_cast<uint32_t>(s.pgran); ++i) p += pStep;
    Vertex v;
    result = InterpretVertex(e, p, qs[last / s.pgran], &v);
  }
  FreeBlock(&rowQ);
  FreeBlock(&staging);
  return result;
}

}  // namespace

int EvaluateCompiled(Executor* executor, const VertexSink& sink, bool* inSetup, WorkerPool* pool) {
  FormulaVariables& v = executor->arena->variables;
  for (Real80* slot : {&v.x, &v.y, &v.z, &v.p, &v.q}) SetSlot(slot, kPositiveZero);
  SetEvaluationMode();
  int status = Execute(executor, true);
  if (inSetup) *inSetup = status != kOk;
  // The steps are taken after the setup run, so that it can shape the grid.
  if (status == kOk && pool && pool->size() > 1 && VerticesIndependent(*executor))
    status = WalkInParts(executor, sink, pool);
  else if (status == kOk)
    status = kWalkInOrder;
  if (status == kWalkInOrder) {
    VertexRunner runner{executor, {}, false, {}, {}};
    runner.translated = executor->arena->settings.pgran <= kMaxGridPoints &&
                        TranslateRun(*executor, &runner.native);
    status = WalkCompiled(&runner, sink);
    ReleaseNativeRun(&runner.native);
  }
  ResetNumericMode();
  return status;
}

long double SampleBridge(long double p, long double q) {
  long double qq = q * q + 10;
  return 18 / (p * p + 9) + 4 / (qq + 6 * q) + 4 / (qq - 6 * q);
}

long double SampleSine3D(long double p, long double q) {
  return fpu::Fscale(fpu::Fsin(fpu::Fsqrt(p * p + q * q)), 1);
}

long double SampleArcusTangent(long double p, long double q) {
  return 3 * (fpu::Fpatan(p, fpu::Fld1()) + fpu::Fpatan(q, fpu::Fld1()));
}

namespace {

// x 128 into int32, then the fixed-point middle subtracted with 32-bit
// wrap-around (an out-of-range value is -2147483648 before the subtraction).
inline int32_t SampleFixed(long double v, int32_t mid) {
  uint32_t fixed = static_cast<uint32_t>(fpu::Fistp32(v * 128));
  return static_cast<int32_t>(fixed - static_cast<uint32_t>(mid));
}

// Rows [first, end) of a sample's walk, each row's q accumulated from qmin
// as the walk in order takes it.
void SampleRows(SampleSurfaceFn sample, const SettingsBlock& s, const VertexSink& sink,
                int32_t first, int32_t end) {
  const int32_t pgran = s.pgran;
  const long double pStep = (Slot(s.pmax) - Slot(s.pmin)) / (pgran - 1);
  const long double qStep = (Slot(s.qmax) - Slot(s.qmin)) / (s.qgran - 1);
  const uint64_t count = GridCount(s);
  const uint32_t records = count < sink.capacity ? static_cast<uint32_t>(count) : sink.capacity;
  long double q = Slot(s.qmin);
  for (int32_t j = 0; j < first; ++j) q += qStep;
  for (int32_t j = first; j < end; ++j, q += qStep) {
    uint32_t n = static_cast<uint32_t>(j) * static_cast<uint32_t>(pgran);
    long double p = Slot(s.pmin);
    for (int32_t i = 0; i < pgran && n < records; ++i, p += pStep, ++n)
      sink.vertices[n] = {SampleFixed(p, s.xmid), SampleFixed(q, s.ymid),
                          SampleFixed(sample(p, q), s.zmid)};
  }
}

}  // namespace

void EvaluateSample(SampleSurfaceFn sample, const SettingsBlock& s, const VertexSink& sink,
                    WorkerPool* pool) {
  // One fixed mode for every caller: FNINIT's round to nearest, 64-bit
  // precision, instead of whatever earlier work left behind.
  ResetNumericMode();
  if (!pool || pool->size() < 2) {
    WalkGrid(s, sink, [&](long double p, long double q, uint32_t n) {
      sink.vertices[n] = {SampleFixed(p, s.xmid), SampleFixed(q, s.ymid),
                          SampleFixed(sample(p, q), s.zmid)};
      return kOk;
    });
    return;
  }
  const uint64_t count = GridCount(s);
  const uint32_t records = count < sink.capacity ? static_cast<uint32_t>(count) : sink.capacity;
  const int32_t rows = static_cast<int32_t>((uint64_t{records} + s.pgran - 1) / s.pgran);
  const int parts = pool->size();
  pool->Run([&](int part) {
    ResetNumericMode();
    SampleRows(sample, s, sink, rows * part / parts, rows * (part + 1) / parts);
  });
}

}  // namespace qurve
