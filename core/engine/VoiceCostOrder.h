// The order in which the worker pool hands out a block's voice jobs: the
// voices that cost most in recent blocks first, so the block does not end
// waiting for one heavy voice that was claimed last. Equal costs (and a rack
// that has not been timed yet) keep the fixed render order.
//
// Threads: plain functions on the caller's arrays; the block renderer calls
// them on the audio device thread between pool runs.
#pragma once

#include <cstdint>

namespace fent {

// Moves an averaged cost toward a new measurement (a quarter of the way), so
// one block that lost its core does not reorder the rack for long.
inline uint32_t BlendVoiceCost(uint32_t average, uint32_t measured) {
  return static_cast<uint32_t>((3ull * average + measured) / 4ull);
}

// order[i] = the voice for job i: `fixed` (n voices) stably sorted by cost,
// highest first.
inline void OrderVoicesByCost(const uint32_t* cost, const int* fixed, int n, int* order) {
  for (int i = 0; i < n; ++i) {
    const int v = fixed[i];
    int j = i;
    for (; j > 0 && cost[order[j - 1]] < cost[v]; --j) order[j] = order[j - 1];
    order[j] = v;
  }
}

}  // namespace fent
