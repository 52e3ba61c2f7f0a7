// Makes the program's block allocations fail on request, as if the heap were
// empty. The test executables that link this library have every realloc of
// the program's own code routed through a filter (the linker's --wrap), so
// the core needs no hook for it.
#pragma once

#include <cstddef>

namespace qurve::test_support {

// Asked before every realloc with the requested size; false refuses it.
using AllocationFilter = bool (*)(size_t size);

// Sets the filter (nullptr: every request goes to the heap). Any thread may
// allocate meanwhile.
void FilterAllocations(AllocationFilter filter);

// Refuses allocations of `bytes` or more while it lives.
class RefuseAllocationsFrom {
 public:
  explicit RefuseAllocationsFrom(size_t bytes);
  ~RefuseAllocationsFrom();
  RefuseAllocationsFrom(const RefuseAllocationsFrom&) = delete;
  RefuseAllocationsFrom& operator=(const RefuseAllocationsFrom&) = delete;
};

}  // namespace qurve::test_support
