// Grid evaluation: fills the vertex buffer with one Vertex per point of the
// p-q grid of the working settings, from the compiled formula program or
// from a built-in sample surface.
#pragma once

#include <cstdint>

#include "config/settings.h"
#include "evaluation/surface.h"
#include "render/scene.h"
#include "runtime/block.h"
#include "runtime/executor.h"
#include "runtime/native/native_code.h"

namespace qurve {

class WorkerPool;

// The vertex buffer, the projected point buffer and the full-precision
// surface, always of one size: `capacity` vertices (12 bytes each in the
// first two, a SurfacePoint each in the third), in the same order.
struct VertexBuffers {
  Block vertices;
  Block projected;
  Block surface;
  uint32_t capacity;
};

// Sizes the buffers for pgran x qgran vertices of the settings; contents
// are kept up to the smaller size. On failure (false) capacity counts what
// every buffer still holds, never more.
bool SizeVertexBuffers(VertexBuffers* buffers, const SettingsBlock& settings);
void FreeVertexBuffers(VertexBuffers* buffers);
inline Vertex* VertexData(const VertexBuffers& b) { return BlockData<Vertex>(b.vertices); }
inline ProjectedPoint* ProjectedData(const VertexBuffers& b) {
  return BlockData<ProjectedPoint>(b.projected);
}
inline SurfacePoint* SurfaceData(const VertexBuffers& b) {
  return BlockData<SurfacePoint>(b.surface);
}

// Where an evaluation writes: at most `capacity` records, never more, and
// beside each its full-precision point (surface null: none kept). After a
// walk that stops at an error or a cancellation, the points from the vertex
// that stopped it to the end of the grid are not defined (the records there
// keep their earlier contents: they are not this evaluation's).
//
// leaveOutUndefined: a vertex whose run fails with Negative value, Division
// by zero or Non-integer value is left out (its point not defined, its
// record converted from the slots as the run left them) and the walk goes on
// with the next vertex, the variables as that run left them. Any other error
// still stops the walk. Only with a surface, which tells the holes.
//
// interpreted: the vertices through the interpreter, on this thread, which
// tells the cell a run stopped at (Executor::stopCell); the records, points,
// slots and status are the same as without it. The rows whose records all
// lie before interpretFrom may still run as native code.
//
// stopped, when given, receives the record of the vertex a failed walk
// stopped at.
struct VertexSink {
  Vertex* vertices;
  uint32_t capacity;
  SurfacePoint* surface = nullptr;
  bool leaveOutUndefined = false;
  bool interpreted = false;
  uint32_t interpretFrom = 0;
  uint32_t* stopped = nullptr;
};

// Whether a walk that leaves out undefined vertices goes on after the
// status: Negative value, Division by zero and Non-integer value.
bool LeavesOut(int status);

// The most threads a walk is split among.
constexpr int kMaxWalkParts = 64;

// What the evaluations of a program keep from one to the next (a chart holds
// one): the per-vertex part translated for the walk in order and for each
// thread of a split walk, whether its vertices are independent, the room
// that keeps the records a split walk overwrites until it has succeeded, and
// what a vertex cost in the last walk. Every piece is checked against the
// program, its slots and options before use (RefreshNativeRun), so a new
// program or option costs a translation, never a wrong result. One
// evaluation at a time.
struct WalkCache {
  WalkCache() = default;
  ~WalkCache();
  WalkCache(const WalkCache&) = delete;
  WalkCache& operator=(const WalkCache&) = delete;

  NativeRun inOrder;
  NativeRun parts[kMaxWalkParts];
  // The translator's working tables: for the walk in order and the verdict,
  // and one set per part (each part translates on its own thread).
  TranslatorTables tables;
  TranslatorTables partTables[kMaxWalkParts];
  // VerticesIndependent of the program `inOrder` was translated from: -1
  // unknown, 0 no, 1 yes.
  int independent = -1;
  Block backup;
  double nsPerVertex = 0;  // 0: not measured yet
  // Below this much work for one thread (nanoseconds, estimated) the walk
  // stays in order: waking the other threads and waiting for their last
  // rows costs some tens of microseconds.
  double splitWork = 150e3;
  bool lastSplit = false;  // the last walk ran in parts and succeeded
};

// Gives up the translations and the backup room (the cache stays usable).
void ReleaseWalkCache(WalkCache* cache);

// Runs the setup part once, then the per-vertex part at every grid point,
// rows of q from qmin, points of p from pmin, with accumulated steps, in
// rounding toward minus infinity; each coordinate is stored as
// floor((value - mid) x 128). Stops at the first execution error, leaving the
// records before it new. The numeric unit is reset to round to nearest after.
// Returns kOk or the error code; a cancellation request (executor->cancel)
// is honoured before every row and at every backward jump of the program
// (by the interpreter also before every vertex). t is read, never written.
// The grid, the middles and every slot are those of the executor's arena.
// The slots p, q, x, y and z end as the interpreter's walk leaves them after
// the last vertex or an error; after a cancellation between two vertices they are unspecified
// (every evaluation and every vertex sets them before reading them).
// *inSetup, when asked for, tells whether an error stopped the setup part
// (before any vertex).
//
// With a pool of more than one thread, a per-vertex part whose vertices are
// independent (VerticesIndependent) and enough work to gain from it, the
// rows are split among the pool's threads, each with a copy of the slots;
// the records, the status and every slot are those of the walk in order. A
// walk in parts that fails or is cancelled puts back the records it
// overwrote and is redone in order from the state the setup part left, so
// that the records before the failing vertex are new, the rest as they were,
// and the error is the first in walk order.
//
// With a cache, the translations and the verdict of the last evaluation of
// the same program are used again; without one, each evaluation makes its
// own.
int EvaluateCompiled(Executor* executor, const VertexSink& sink, bool* inSetup = nullptr,
                     WorkerPool* pool = nullptr, WalkCache* cache = nullptr);

// A sample surface: z from p and q.
using SampleSurfaceFn = long double (*)(long double p, long double q);
long double SampleBridge(long double p, long double q);
long double SampleSine3D(long double p, long double q);
long double SampleArcusTangent(long double p, long double q);

// Walks the grid of the settings like EvaluateCompiled and stores p, q and
// sample(p, q) x 128 converted to int32, minus the fixed-point middle
// settings. Runs entirely in round to nearest, whatever mode earlier work
// left. Touches no slot. With a pool, its rows are split among its threads
// (a sample has no state: the records are the same).
void EvaluateSample(SampleSurfaceFn sample, const SettingsBlock& settings, const VertexSink& sink,
                    WorkerPool* pool = nullptr);

}  // namespace qurve
