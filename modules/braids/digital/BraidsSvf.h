// The state-variable filter of the drum shapes, in 16-bit fixed point. Its
// punch term lifts the cutoff and the damping while the low-pass output is
// large, which gives the kick its thump.
#pragma once

#include <cstdint>

namespace fent {

class BraidsSvf {
 public:
  enum Mode : int32_t { kLowPass = 0, kBandPass = 1, kHighPass = 2 };

  void Init() {
    cutoff = 4224;
    resonance = 16384;
    punch = 0;
    mode = kBandPass;
    dirty = true;
    f = 0;
    damp = 0;
    lp = 0;
    bp = 0;
  }
  void SetCutoff(int32_t c) {
    const uint16_t v = static_cast<uint16_t>(c < 0 ? 0 : (c > 32767 ? 32767 : c));
    dirty = dirty || v != cutoff;
    cutoff = v;
  }
  void SetResonance(int32_t r) {
    const uint16_t v = static_cast<uint16_t>(r < 0 ? 0 : (r > 32767 ? 32767 : r));
    dirty = dirty || v != resonance;
    resonance = v;
  }
  int32_t Process(int32_t x);

  uint16_t cutoff;     // 1/128 semitone
  uint16_t resonance;  // 0..32767
  int32_t punch;
  int32_t mode;
  bool dirty;
  int32_t f;
  int32_t damp;
  int32_t lp;
  int32_t bp;
};

// A pulse that fires after a delay and then decays geometrically.
struct BraidsExciter {
  void Set(int32_t delay_samples, int32_t decay_4096) {
    delay = delay_samples;
    decay = decay_4096;
    countdown = 0;
    level = 0;
    peak = 0;
  }
  void Trigger(int32_t peak_value) {
    peak = peak_value;
    countdown = delay + 1;
  }
  // One step; returns the signed value (level with the sign of peak).
  int32_t Process() {
    level = static_cast<int32_t>((static_cast<int64_t>(decay) * level) >> 12);
    if (countdown > 0) {
      --countdown;
      if (countdown == 0) level += peak < 0 ? -peak : peak;
    }
    return peak < 0 ? -level : level;
  }
  bool Counting() const { return countdown > 0; }

  int32_t delay;
  int32_t decay;
  int32_t countdown;
  int32_t level;
  int32_t peak;
};

}  // namespace fent
