/*
 * Raises a soft stack limit below 8 MiB as far as the hard limit allows, then makes 8 MiB the
 * default stack size of threads created afterwards.
 */
#include "io/stack_room.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>

namespace qurve::io {

void MakeRoomOnTheStack() {
  constexpr size_t kStack = size_t{8} << 20;  // the usual default
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < kStack) {
    // An unlimited hard limit allows the full 8 MiB; otherwise the hard limit caps it.
    limit.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? kStack : std::min<rlim_t>(kStack, limit.rlim_max);
    ::setrlimit(RLIMIT_STACK, &limit);
  }
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  if (::pthread_attr_setstacksize(&attributes, kStack) == 0)
    ::pthread_setattr_default_np(&attributes);
  ::pthread_attr_destroy(&attributes);
}

}  // namespace qurve::io
