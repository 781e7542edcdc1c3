/*
 * Reads the calling thread's own CPU time, in nanoseconds, from the POSIX thread clock.
 */
#include "core/engine/BlockCostMeter.h"

#include <time.h>

namespace fent {

int64_t ThreadCpuNs() {
  timespec t{};
  // A failed read returns 0 instead of reporting an error.
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace fent
