// The one clock that the MIDI thread stamps incoming bytes with and the
// audio thread reads at each block start: steady time in nanoseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace fent {

inline int64_t SteadyClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace fent
