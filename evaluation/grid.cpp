#include "evaluation/grid.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>

#include "config/settings.h"
#include "evaluation/worker_pool.h"
#include "runtime/fpu.h"
#include "runtime/native/independence.h"
#include "runtime/native/native_code.h"
#include "runtime/operators.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve {

bool SizeVertexBuffers(VertexBuffers* buffers, const SettingsBlock& settings) {
  uint64_t count = GridCount(settings);
  size_t bytes = count * sizeof(Vertex);
  bool ok = count <= UINT32_MAX / sizeof(SurfacePoint) && ResizeBlock(&buffers->vertices, bytes) &&
            ResizeBlock(&buffers->projected, bytes) &&
            ResizeBlock(&buffers->surface, count * sizeof(SurfacePoint));
  // After a failure one block may have its new size and another its old:
  // capacity counts only what all hold.
  size_t held = std::min(buffers->vertices.size, buffers->projected.size) / sizeof(Vertex);
  held = std::min(held, buffers->surface.size / sizeof(SurfacePoint));
  buffers->capacity = static_cast<uint32_t>(held);
  return ok;
}

bool LeavesOut(int status) {
  return status == kNegativeValue || status == kDivisionByZero || status == kNonInteger;
}

void FreeVertexBuffers(VertexBuffers* buffers) {
  FreeBlock(&buffers->vertices);
  FreeBlock(&buffers->projected);
  FreeBlock(&buffers->surface);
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

// The per-vertex part runs as native code when it can be translated, by the
// interpreter otherwise; both give the same results and errors.
// The native code runs a whole row per call, from the row's first p, its
// step and q; it advances p itself with the walk's addition, keeps p, q, x, y
// and z in registers, writes them to their slots only at an error and after
// the last vertex, and converts each vertex from its registers.
struct VertexRunner {
  Executor* executor;
  const NativeRun* native;  // null: the interpreter
  NativeRowStart row;
  bool leaveOut = false;  // VertexSink::leaveOutUndefined
};

// The native code marks every point it writes defined but the holes; a
// coordinate that is not finite converts to the integer indefinite, which
// raises the invalid flag, so only a row after which the flag is up needs its
// points looked at.
void CheckNativePoints(SurfacePoint* points, uint32_t count) {
  if (!fpu::InvalidRaised()) return;
  for (uint32_t i = 0; i < count; ++i)
    points[i].defined = points[i].defined && FiniteCoordinates(points[i]);
  fpu::Fnclex();
}

// `count` vertices of a row from record n on through the native code, with
// a cancellation request noticed before the row (and at the program's
// backward jumps); *done the vertices written. writeFixed as for
// RunNativeRow; surface: the row's points, or null.
int NativeRowPart(VertexRunner* r, long double p, long double pStep, long double q, Vertex* out,
                  SurfacePoint* surface, uint32_t count, bool writeFixed, uint32_t* done) {
  *done = 0;
  const std::atomic<bool>* cancel = r->executor->cancel;
  if (cancel && cancel->load(std::memory_order_relaxed)) return kEvaluationCancelled;
  SetSlot(&r->row.p, p);
  SetSlot(&r->row.pStep, pStep);
  SetSlot(&r->row.q, q);
  const int status =
      RunNativeRow(*r->native, r->executor, r->row, &out->x, count, writeFixed, done, surface);
  if (surface) CheckNativePoints(surface, *done);
  return status;
}

// A vertex whose run failed with an error the walk leaves out.
void LeaveOut(const Executor& e, Vertex* out, SurfacePoint* point) {
  HoleFromSlots(e.arena->variables, &out->x, point);
}

// The row from record n on, `first` that record's index in the walk. When
// undefined vertices are left out, a vertex that fails with such an error
// becomes a hole and the row goes on from the next vertex (its p the walk's
// accumulated one); the failed run wrote the slots as it left them. *done
// counts the vertices written.
int NativeRow(VertexRunner* r, long double p, long double pStep, long double q, Vertex* out,
              SurfacePoint* surface, uint32_t count, bool writeFixed, uint32_t* done) {
  uint32_t start = 0;
  for (;;) {
    uint32_t part;
    const int status =
        NativeRowPart(r, p, pStep, q, out + start, surface ? surface + start : nullptr,
                      count - start, writeFixed, &part);
    *done = start + part;
    if (status == kOk || !r->leaveOut || !LeavesOut(status)) return status;
    LeaveOut(*r->executor, out + *done, surface ? surface + *done : nullptr);
    for (uint32_t k = 0; k <= part; ++k) p += pStep;
    start = *done + 1;
    if (start == count) {
      *done = count;
      return kOk;
    }
  }
}

// One vertex through the interpreter (the runtime's InterpretVertex), a
// failure left out when asked.
int InterpretedVertex(VertexRunner* r, long double p, long double q, Vertex* out,
                      SurfacePoint* point) {
  const int status = InterpretVertex(r->executor, p, q, &out->x, point);
  if (status == kOk || !r->leaveOut || !LeavesOut(status)) return status;
  LeaveOut(*r->executor, out, point);
  return kOk;
}

SurfacePoint* PointAt(const VertexSink& sink, uint32_t n) {
  return sink.surface ? sink.surface + n : nullptr;
}

// A row of the walk in order through the interpreter, from record n on,
// as RunTail runs one; *stopped as for WalkCompiled.
int InterpretedRow(VertexRunner* r, const VertexSink& sink, long double p, long double pStep,
                   long double q, uint32_t n, uint32_t inRow, uint32_t* stopped) {
  int status = kOk;
  for (uint32_t k = n; k < n + inRow && status == kOk; ++k, p += pStep) {
    *stopped = k;
    status = InterpretedVertex(r, p, q, &sink.vertices[k], PointAt(sink, k));
  }
  return status;
}

// After a walk that stopped at record n: the points from there on are not
// this evaluation's.
void UndefineFrom(const VertexSink& sink, uint32_t n, uint32_t records) {
  if (!sink.surface) return;
  for (uint32_t k = n; k < records; ++k) sink.surface[k].defined = false;
}

// The walk in order; *stopped is the record of the vertex that stopped it
// (meaningful when the status is not kOk).
int WalkCompiled(VertexRunner* r, const VertexSink& sink, uint32_t* stopped) {
  // The settings are read where the program can change them (pmin at every
  // row), never copied.
  const SettingsBlock& s = r->executor->arena->settings;
  *stopped = 0;
  if (r->native) {
    const uint64_t count = GridCount(s);
    const uint32_t records = count < sink.capacity ? static_cast<uint32_t>(count) : sink.capacity;
    // Only the last row writes p, q, x, y and z back: each run sets them
    // before use, so the slots need only the state the walk ends in.
    return WalkRows(s, sink,
                    [r, &sink, records, stopped](long double p, long double pStep, long double q,
                                                 uint32_t n, uint32_t inRow) {
                      if (sink.interpreted && n + inRow > sink.interpretFrom)
                        return InterpretedRow(r, sink, p, pStep, q, n, inRow, stopped);
                      uint32_t done;
                      const int status =
                          NativeRow(r, p, pStep, q, &sink.vertices[n], PointAt(sink, n), inRow,
                                    n + inRow == records, &done);
                      *stopped = n + done;
                      return status;
                    });
  }
  const std::atomic<bool>* cancel = r->executor->cancel;
  return WalkGrid(s, sink,
                  [r, cancel, &sink, stopped](long double p, long double q, uint32_t n) -> int {
                    *stopped = n;
                    if (cancel && cancel->load(std::memory_order_relaxed))
                      return kEvaluationCancelled;
                    return InterpretedVertex(r, p, q, &sink.vertices[n], PointAt(sink, n));
                  });
}

// The kept translation when it still fits the executor, else a new one;
// false leaves the part to the interpreter. *fresh tells a new one was made
// (or tried).
bool Translated(NativeRun* run, const Executor& e, bool* fresh, TranslatorTables* tables,
                const VertexSink& sink) {
  const bool keepSurface = sink.surface != nullptr, leaveOut = sink.leaveOutUndefined;
  if (RefreshNativeRun(run, e, true, keepSurface, leaveOut)) return true;
  ReleaseNativeRun(run);
  *fresh = true;
  return TranslateRun(e, run, true, tables, keepSurface, leaveOut);
}

// The walk split among threads: what every share reads, where it writes,
// and the rows still to take. Rows go a few at a time (a run of `batch`) to
// whichever thread asks first, so a thread that starts late or shares its
// core with other work takes fewer; the batches keep the threads from
// taking turns on the counter's cache line at every row.
struct SharedWalk {
  const Executor* main;
  WorkerPool* pool;
  WalkCache* cache;
  long double pmin, pStep;
  const long double* rowQ;  // q of every row, accumulated as the walk does
  int32_t pgran, rows, batch;
  uint32_t records;
  const VertexSink* sink;
  Vertex* out;            // the sink's records
  SurfacePoint* surface;  // the sink's points, or null
  Vertex* backup;         // the sink's records as they were, for every row taken
  bool leaveOut;          // VertexSink::leaveOutUndefined
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
};

// The records of rows [first, end) as they were, into the backup.
void BackUpRows(const SharedWalk& w, int32_t first, int32_t end) {
  const uint32_t from = static_cast<uint32_t>(first) * static_cast<uint32_t>(w.pgran);
  const uint32_t to =
      std::min(static_cast<uint32_t>(end) * static_cast<uint32_t>(w.pgran), w.records);
  std::copy(w.out + from, w.out + to, w.backup + from);
}

// Row j into the sink.
int ShareRow(const SharedWalk& w, VertexRunner* r, int32_t j) {
  const uint32_t first = static_cast<uint32_t>(j) * static_cast<uint32_t>(w.pgran);
  const uint32_t count = std::min(static_cast<uint32_t>(w.pgran), w.records - first);
  SurfacePoint* points = w.surface ? w.surface + first : nullptr;
  uint32_t done;
  if (r->native)
    return NativeRow(r, w.pmin, w.pStep, w.rowQ[j], &w.out[first], points, count, false, &done);
  const std::atomic<bool>* cancel = r->executor->cancel;
  long double p = w.pmin;
  for (uint32_t i = 0; i < count; ++i, p += w.pStep) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return kEvaluationCancelled;
    if (int status =
            InterpretedVertex(r, p, w.rowQ[j], &w.out[first + i], points ? points + i : nullptr);
        status != kOk)
      return status;
  }
  return kOk;
}

// One thread's share: rows taken until none is left or a share failed, with
// a copy of the slots, the executor's program (read only), and a value
// stack and native code of its own. A thread without memory for the copy
// takes no row.
int WalkShare(SharedWalk& w, int part) {
  SlotArena* arena = w.pool->PartSlots(part);
  if (!arena) return kOk;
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
  VertexRunner r;
  r.executor = &e;
  r.leaveOut = w.leaveOut;
  bool fresh = false;
  NativeRun* run = &w.cache->parts[part];
  r.native = Translated(run, e, &fresh, &w.cache->partTables[part], *w.sink) ? run : nullptr;
  int status = kOk;
  SetEvaluationMode();
  while (status == kOk && !w.failed.load(std::memory_order_relaxed)) {
    const int32_t first = w.next.fetch_add(w.batch, std::memory_order_relaxed);
    if (first >= w.rows) break;
    const int32_t end = std::min(first + w.batch, w.rows);
    BackUpRows(w, first, end);
    for (int32_t j = first; j < end && status == kOk; ++j) status = ShareRow(w, &r, j);
  }
  ResetNumericMode();
  if (status != kOk) w.failed.store(true, std::memory_order_relaxed);
  return status;
}

// Rows a thread takes at a time: about this many runs of rows per thread.
constexpr int32_t kBatchesPerPart = 16;

// Not a status (kOk is -1, errors are 0 and up): the walk in parts declined.
constexpr int kWalkInOrder = -2;

// Whether the per-vertex part, cells [start, cells), stores a slot of its
// own (one other than x, y and z).
bool StoresOwnSlots(const Executor& e, uint32_t cells) {
  uint32_t pos = e.mainLabel == kNoMainLabel ? 0 : static_cast<uint32_t>(e.mainLabel);
  while (pos < cells) {
    const Cell c = e.code[pos];
    if (c >= kPrimitiveCount) return true;  // not an instruction: assume the worst
    if (c == kPrimStore && pos + 1 < cells) {
      const SlotRef slot = static_cast<SlotRef>(e.code[pos + 1]);
      if (slot != kSlotX && slot != kSlotY && slot != kSlotZ) return true;
    }
    pos += 1 + static_cast<uint32_t>(OperandCells(c));
  }
  return false;
}

// The last defined point of the first `records` (0 when none is): a vertex
// whose run ended without error, or one before it.
uint32_t LastDefined(const SurfacePoint* points, uint32_t records) {
  uint32_t k = records - 1;
  while (k > 0 && !points[k].defined) --k;
  return k;
}

// The vertices from record `from` to the last run again in the arena, in
// order, through the walk in order's runner, writing the same records and
// points again; the last row writes its slots back.
int RunTail(VertexRunner* r, const VertexSink& sink, const SettingsBlock& s, const long double* qs,
            uint32_t from, uint32_t records) {
  const uint32_t pgran = static_cast<uint32_t>(s.pgran);
  const long double pStep = (Slot(s.pmax) - Slot(s.pmin)) / (s.pgran - 1);
  for (uint32_t n = from; n < records;) {
    const uint32_t row = n / pgran, end = std::min((row + 1) * pgran, records);
    long double p = Slot(s.pmin);
    for (uint32_t i = 0; i < n % pgran; ++i) p += pStep;
    int status = kOk;
    if (r->native) {
      uint32_t done;
      status = NativeRow(r, p, pStep, qs[row], &sink.vertices[n], PointAt(sink, n), end - n,
                         end == records, &done);
    } else {
      for (uint32_t k = n; k < end && status == kOk; ++k, p += pStep)
        status = InterpretedVertex(r, p, qs[row], &sink.vertices[k], PointAt(sink, k));
    }
    if (status != kOk) return status;
    n = end;
  }
  return kOk;
}

// The walk in parts, straight into the sink. When every row succeeded, the
// last vertex runs once more in the arena, so that the slots are as the walk
// in order leaves them (every slot the part stores, it stores in every run
// that ends without error, so the last run alone decides them). With
// undefined vertices left out, a run that failed may have stored some of
// them: then the vertices from the last one that succeeded run again, unless
// the part stores no slot of its own. Else the rows taken get their records
// back and the answer is kWalkInOrder, with the sink and the arena as they
// were. `inOrder` runs the vertices in the arena.
int WalkInParts(Executor* e, const VertexSink& sink, WorkerPool* pool, WalkCache* cache,
                VertexRunner* inOrder) {
  const SettingsBlock& s = e->arena->settings;
  const uint64_t count = GridCount(s);
  const uint32_t records = count < sink.capacity ? static_cast<uint32_t>(count) : sink.capacity;
  if (records == 0 || s.pgran > kMaxGridPoints) return kWalkInOrder;
  const int32_t rows = static_cast<int32_t>((uint64_t{records} + s.pgran - 1) / s.pgran);
  if (rows > kMaxGridPoints) return kWalkInOrder;
  if (cache->backup.size < sizeof(Vertex) * records &&
      !ResizeBlock(&cache->backup, sizeof(Vertex) * records))
    return kWalkInOrder;
  // The steps and the rows' q exactly as WalkGrid takes them.
  const long double pStep = (Slot(s.pmax) - Slot(s.pmin)) / (s.pgran - 1);
  const long double qStep = (Slot(s.qmax) - Slot(s.qmin)) / (s.qgran - 1);
  long double qs[kMaxGridPoints];
  long double q = Slot(s.qmin);
  for (int32_t j = 0; j < rows; ++j, q += qStep) qs[j] = q;
  const int parts = std::min(pool->size(), kMaxWalkParts);
  SharedWalk w{e,
               pool,
               cache,
               Slot(s.pmin),
               pStep,
               qs,
               s.pgran,
               rows,
               std::max(1, rows / (parts * kBatchesPerPart)),
               records,
               &sink,
               sink.vertices,
               sink.surface,
               BlockData<Vertex>(cache->backup),
               sink.leaveOutUndefined};
  int status[kMaxWalkParts];
  pool->Run([&](int part) {
    if (part < parts) status[part] = WalkShare(w, part);
  });
  SetEvaluationMode();  // this thread's share ended in round to nearest
  const int32_t taken = std::min(w.next.load(std::memory_order_relaxed), rows);
  bool ok = taken == rows;
  for (int part = 0; part < parts; ++part) ok = ok && status[part] == kOk;
  if (!ok) {
    std::copy_n(w.backup, std::min(static_cast<uint32_t>(taken) * s.pgran, records), sink.vertices);
    return kWalkInOrder;
  }
  uint32_t from = records - 1;
  if (sink.leaveOutUndefined && (!inOrder->native || StoresOwnSlots(*e, inOrder->native->cells)))
    from = LastDefined(sink.surface, records);
  return RunTail(inOrder, sink, s, qs, from, records);
}

// The work of the walk, from what a vertex cost last time, or before any
// walk from the length of the per-vertex part (a cell costs at least about
// a nanosecond).
bool WorthSplitting(const WalkCache& c, uint32_t records) {
  const double perVertex = c.nsPerVertex > 0 ? c.nsPerVertex : c.inOrder.cells;
  return perVertex * records >= c.splitWork;
}

// The verdict, kept with the translation it was made for.
bool Independent(WalkCache* c, const Executor& e, bool translated) {
  if (!translated) return VerticesIndependent(e, &c->tables);
  if (c->independent < 0) c->independent = VerticesIndependent(e, &c->tables) ? 1 : 0;
  return c->independent == 1;
}

double NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

int EvaluateWalk(Executor* executor, const VertexSink& given, WorkerPool* pool, WalkCache* c) {
  VertexSink sink = given;
  sink.leaveOutUndefined = given.leaveOutUndefined && given.surface;
  const SettingsBlock& s = executor->arena->settings;
  const uint64_t count = GridCount(s);
  const uint32_t records = count < sink.capacity ? static_cast<uint32_t>(count) : sink.capacity;
  bool fresh = false;
  const bool translated = (!sink.interpreted || sink.interpretFrom > 0) &&
                          s.pgran <= kMaxGridPoints &&
                          Translated(&c->inOrder, *executor, &fresh, &c->tables, sink);
  if (fresh) {
    c->independent = -1;
    c->nsPerVertex = 0;
  }
  c->lastSplit = false;
  const auto start = std::chrono::steady_clock::now();
  VertexRunner runner;
  runner.executor = executor;
  runner.native = translated ? &c->inOrder : nullptr;
  runner.leaveOut = sink.leaveOutUndefined;
  fpu::Fnclex();  // the invalid flag tells of this walk's points only (CheckNativePoints)
  if (records > 0 && !sink.interpreted && pool && pool->size() > 1 && WorthSplitting(*c, records) &&
      Independent(c, *executor, translated)) {
    const int status = WalkInParts(executor, sink, pool, c, &runner);
    if (status != kWalkInOrder) {
      // the work of one thread, roughly: the wall time on every thread
      c->nsPerVertex = NanosecondsSince(start) * pool->size() / records;
      c->lastSplit = status == kOk;
      return status;
    }
  }
  uint32_t stopped;
  const int status = WalkCompiled(&runner, sink, &stopped);
  if (status == kOk && records > 0) c->nsPerVertex = NanosecondsSince(start) / records;
  if (status != kOk) UndefineFrom(sink, stopped, records);
  if (status != kOk && sink.stopped) *sink.stopped = stopped;
  return status;
}

}  // namespace

WalkCache::~WalkCache() { ReleaseWalkCache(this); }

void ReleaseWalkCache(WalkCache* cache) {
  ReleaseNativeRun(&cache->inOrder);
  for (NativeRun& run : cache->parts) ReleaseNativeRun(&run);
  FreeBlock(&cache->backup);
  cache->independent = -1;
  cache->nsPerVertex = 0;
}

int EvaluateCompiled(Executor* executor, const VertexSink& sink, bool* inSetup, WorkerPool* pool,
                     WalkCache* cache) {
  FormulaVariables& v = executor->arena->variables;
  for (Real80* slot : {&v.x, &v.y, &v.z, &v.p, &v.q}) SetSlot(slot, kPositiveZero);
  SetEvaluationMode();
  int status = Execute(executor, true);
  if (inSetup) *inSetup = status != kOk;
  // The steps are taken after the setup run, so that it can shape the grid.
  if (status == kOk) {
    if (cache) {
      status = EvaluateWalk(executor, sink, pool, cache);
    } else {
      WalkCache once;
      status = EvaluateWalk(executor, sink, pool, &once);
    }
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

// The record of one point, and its full-precision point when the sink keeps
// them (in round to nearest, the samples' mode).
inline void SamplePoint(SampleSurfaceFn sample, const SettingsBlock& s, long double p,
                        long double q, const VertexSink& sink, uint32_t n) {
  const long double z = sample(p, q);
  sink.vertices[n] = {SampleFixed(p, s.xmid), SampleFixed(q, s.ymid), SampleFixed(z, s.zmid)};
  if (!sink.surface) return;
  SurfacePoint& point = sink.surface[n];
  point = {fpu::Fstp64(p), fpu::Fstp64(q), fpu::Fstp64(z), false};
  point.defined = FiniteCoordinates(point);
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
      SamplePoint(sample, s, p, q, sink, n);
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
      SamplePoint(sample, s, p, q, sink, n);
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
