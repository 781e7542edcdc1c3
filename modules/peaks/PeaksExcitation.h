// A triggered, delayed, exponentially decaying impulse: the strike that
// excites the drum kit's resonators and opens its envelopes.
//
// Threads: audio thread only.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace fent {

struct PeaksExcitation {
  int32_t delay = 0;    // samples from the trigger to the impulse
  int32_t decay = 0;    // decay factor per sample, in 1/4096
  int32_t counter = 0;  // samples left until the impulse (0 = idle)
  uint32_t state = 0;   // the decaying magnitude
  int32_t level = 0;    // impulse height; its sign is the output's

  void Init(int32_t delay_samples, int32_t decay_factor) {
    delay = delay_samples;
    decay = decay_factor;
    counter = 0;
    state = 0;
    level = 0;
  }

  void Trigger(int32_t impulse) {
    level = impulse;
    counter = delay + 1;
  }

  bool Counting() const { return counter != 0; }
  // Nothing pending and nothing left ringing: Process returns 0 until the
  // next trigger.
  bool Idle() const { return counter == 0 && state == 0; }

  int32_t Process() {
    // The product is taken wide so that strikes stacked faster than they
    // decay saturate instead of wrapping into a burst.
    state = static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(decay)) * state) >> 12);
    if (counter > 0 && --counter == 0) {
      const uint64_t sum = static_cast<uint64_t>(state) + static_cast<uint64_t>(std::llabs(level));
      state = sum > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(sum);
    }
    return level >= 0 ? static_cast<int32_t>(state) : -static_cast<int32_t>(state);
  }
};

// True when a block's gate flags hold a rising edge (a strike).
inline bool PeaksAnyStrike(const uint8_t* gate_flags, int size) {
  uint8_t any = 0;
  for (int i = 0; i < size; ++i) any |= gate_flags[i];
  return (any & 2) != 0;
}

}  // namespace fent
