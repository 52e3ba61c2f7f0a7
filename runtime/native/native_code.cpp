/*
 * Builds, reuses and frees the machine code of a NativeRun. Translate analyses the cells from the
 * main label, plans registers, sizes and maps memory, emits and seals the code, then records in
 * the run what it was bound to. RefreshNativeRun keeps a mapping only when binding, flags and
 * cells match, then refreshes its pool. Other platforms refuse every translation.
 */
#include "runtime/native/native_code.h"

#if defined(__x86_64__)

#include "runtime/native/analysis.h"
#include "runtime/native/code_memory.h"
#include "runtime/native/emitter.h"
#include "runtime/native/plan.h"

namespace qurve {

namespace native {
namespace {

// Analysis, plan and code, with the scratch tables of this translation.
bool Translate(const Executor& executor, bool checkCancellation, bool keepSurface, bool leaveOut,
               Scratch* s, NativeRun* run) {
  const uint32_t start =
      executor.mainLabel == kNoMainLabel ? 0 : static_cast<uint32_t>(executor.mainLabel);
  Analysis a;
  if (!Analyse(executor, start, s, &a)) return false;
  Plan plan;
  PlanRegisters(executor, a, s, &plan);
  const Layout layout = MakeLayout(plan.poolCount, a.last + 1);
  // A quiet plan emits a second body, so the cell space doubles.
  const size_t bodies = plan.quiet ? 2 : 1;
  // With 100 cells and a quiet plan, this is a page plus the layout's code plus 200 times
  // kMaxBytesPerCell, and four more cells' worth with leaveOut.
  const size_t size = kPage + layout.code + bodies * size_t{a.last + 1} * kMaxBytesPerCell +
                      (leaveOut ? kMaxBytesPerCell * 4 : 0);
  void* memory = MapCodeMemory(size);
  if (!memory) return false;
  Emitter m{{static_cast<uint8_t*>(memory), size},
            s,
            executor.code,
            executor.stackLimit - executor.stackBase,
            &plan,
            a.last,
            checkCancellation ? executor.cancel : nullptr,
            executor.friendly,
            layout.code};
  m.start = start;
  m.keepSurface = keepSurface;
  m.leaveOut = leaveOut;
  uint32_t pooledSlots = 0;
  // On either failure the mapping is released, so a false result holds nothing.
  if (!Emit(&m, executor, a.last, &pooledSlots) || !SealCode(memory, size, layout)) {
    UnmapCodeMemory(memory, size);
    return false;
  }
  run->memory = memory;
  run->size = size;
  run->entry = reinterpret_cast<NativeEntry>(static_cast<uint8_t*>(memory) + layout.entry);
  run->cachedSlots = plan.count;
  run->hoisted = plan.hoists.count;
  run->copiedStores = m.copiedStores;
  run->storesLeftOut = m.storesLeftOut;
  // The executor is kept for SameBinding; stackTop moves between runs and is not compared, so it
  // is cleared.
  run->boundTo = executor;
  run->boundTo.stackTop = nullptr;
  run->checksCancellation = checkCancellation;
  run->keepsSurface = keepSurface;
  run->leavesOut = leaveOut;
  // cells and poolCount let RefreshNativeRun rebuild the same Layout.
  run->cells = a.last + 1;
  run->pooledSlots = pooledSlots;
  run->poolCount = plan.poolCount;
  return true;
}

bool SameBinding(const Executor& a, const Executor& b) {
  return a.code == b.code && a.mainLabel == b.mainLabel && a.stackBase == b.stackBase &&
         a.stackLimit == b.stackLimit && a.arena == b.arena && a.friendly == b.friendly &&
         a.cancel == b.cancel;
}

}  // namespace
}  // namespace native

bool TranslateRun(const Executor& executor, NativeRun* run, bool checkCancellation,
                  TranslatorTables* tables, bool keepSurface, bool leaveOut) {
  *run = NativeRun{};
  TranslatorTables own;
  native::Scratch* scratch = native::ScratchFor(tables, &own);
  if (!scratch) return false;
  return native::Translate(executor, checkCancellation, keepSurface, leaveOut, scratch, run);
}

bool RefreshNativeRun(NativeRun* run, const Executor& executor, bool checkCancellation,
                      bool keepSurface, bool leaveOut) {
  // The cheap field checks come before any cell is read.
  if (!run->memory || !native::SameBinding(run->boundTo, executor) ||
      run->checksCancellation != checkCancellation || run->keepsSurface != keepSurface ||
      run->leavesOut != leaveOut)
    return false;
  const native::Layout layout = native::MakeLayout(run->poolCount, run->cells);
  // The && order means the pool is only written once the cells are found unchanged.
  return native::SameCells(run->memory, layout, executor.code, run->cells) &&
         native::RefreshPool(run->memory, layout, run->pooledSlots, executor.arena);
}

void ReleaseNativeRun(NativeRun* run) {
  // Resetting afterwards makes a second release do nothing.
  if (run->memory) native::UnmapCodeMemory(run->memory, run->size);
  *run = NativeRun{};
}

}  // namespace qurve

#else  // the machine code is x86-64: elsewhere every run is interpreted

namespace qurve {
bool TranslateRun(const Executor&, NativeRun*, bool, TranslatorTables*, bool, bool) {
  return false;
}
bool RefreshNativeRun(NativeRun*, const Executor&, bool, bool, bool) { return false; }
void ReleaseNativeRun(NativeRun* run) { *run = NativeRun{}; }
}  // namespace qurve

#endif
