// Noise and random decisions for signal-processing code: a 32-bit linear
// congruential generator with one state per rendering thread (thread_local),
// so voices rendering in parallel never step the same state and no lock or
// atomic is needed. Every thread starts at 33; there is no seeding call.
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
  static thread_local uint32_t state_;
};

}  // namespace fent
