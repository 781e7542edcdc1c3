// The random modulation page's own 32-bit linear congruential generator. Every
// random word of its t and x/y generators comes from one of these, one step per
// word, in program order, so a page started from the same state always makes
// the same decisions. It is separate from SharedRandomState on purpose: what
// the voices draw must not change what the page plays.
#pragma once

#include <cstdint>

namespace fent {

struct MarblesRandomStream {
  uint32_t state = 0;

  uint32_t GetWord() {
    state = state * 1664525u + 1013904223u;
    return state;
  }
  // The word divided by 2^32: 0 <= u < 1.
  float GetFloat() { return WordToUnit(GetWord()); }

  // word / 2^32 as a float held below 1 (a word near 2^32 would round up to
  // exactly 1.0f, which every user treats as out of range).
  static float WordToUnit(uint32_t word) {
    const float u = static_cast<float>(static_cast<double>(word) * (1.0 / 4294967296.0));
    return u < 0.99999994f ? u : 0.99999994f;
  }
};

}  // namespace fent
