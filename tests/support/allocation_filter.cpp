/*
 * Sends every realloc through an optional filter held in an atomic, so any thread can read it
 * while another changes it. RefuseAllocationsFrom stores a size threshold and installs
 * RefuseLarge. Its destructor removes the filter before it restores the threshold.
 */
#include "tests/support/allocation_filter.h"

#include <atomic>
#include <cstdint>

extern "C" void* __real_realloc(void* pointer, size_t size);

namespace qurve::test_support {
namespace {

std::atomic<AllocationFilter> filter{nullptr};
std::atomic<size_t> refusedFrom{SIZE_MAX};

// True lets the request through. With the threshold at SIZE_MAX, every size below it passes.
bool RefuseLarge(size_t size) { return size < refusedFrom.load(); }

}  // namespace

void FilterAllocations(AllocationFilter f) { filter.store(f); }

RefuseAllocationsFrom::RefuseAllocationsFrom(size_t bytes) {
  refusedFrom.store(bytes);
  FilterAllocations(RefuseLarge);
}

RefuseAllocationsFrom::~RefuseAllocationsFrom() {
  // The filter goes first, so a realloc running meanwhile meets either the old threshold or no
  // filter at all.
  FilterAllocations(nullptr);
  refusedFrom.store(SIZE_MAX);
}

}  // namespace qurve::test_support

// Every realloc of the objects linked into a test executable comes here.
extern "C" void* __wrap_realloc(void* pointer, size_t size) {
  qurve::test_support::AllocationFilter f = qurve::test_support::filter.load();
  // A size of 0 always reaches the real realloc, whatever the filter says.
  if (f != nullptr && size != 0 && !f(size)) return nullptr;
  return __real_realloc(pointer, size);
}
