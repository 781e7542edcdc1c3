// Noise and random decisions for signal-processing code: a 32-bit linear
// congruential generator with one state per rendering thread (thread_local),
// so voices rendering in parallel never step the same state and no lock or
// atomic is needed. Every thread starts at 33; there is no seeding call.
//
// A voice's job runs its draws on the voice's own state (ScopedRandomState),
// so what a voice hears does not depend on which thread rendered it or what
// that thread rendered before: the calling thread alone and the worker pool
// render the same samples.
#pragma once

#include <cstdint>

namespace fent {

class SharedRandomState {
 public:
  static uint32_t GetWord() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_;
  }
  // [0, 1)
  static float GetFloat() { return static_cast<float>(GetWord()) * (1.0f / 4294967296.0f); }

 private:
  friend class ScopedRandomState;
  static thread_local uint32_t state_;
};

// For its lifetime the calling thread draws from *state (which it keeps
// stepping); the thread's own state is put back after.
class ScopedRandomState {
 public:
  explicit ScopedRandomState(uint32_t* state) : state_(state), saved_(SharedRandomState::state_) {
    SharedRandomState::state_ = *state;
  }
  ~ScopedRandomState() {
    *state_ = SharedRandomState::state_;
    SharedRandomState::state_ = saved_;
  }
  ScopedRandomState(const ScopedRandomState&) = delete;
  ScopedRandomState& operator=(const ScopedRandomState&) = delete;

 private:
  uint32_t* state_;
  uint32_t saved_;
};

}  // namespace fent
