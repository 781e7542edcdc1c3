// A bank of up to 64 band-pass modes tuned to stretched harmonics of the
// note, fed by an excitation and picked up at a point along the object: the
// even modes sum into the main output, the odd ones into the second.
#pragma once

namespace fent::rings {

class RingsModalResonator {
 public:
  static constexpr int kMaxModes = 64;

  void Init();
  // Sets the mode coefficients from the parameters; returns the modes in use
  // (those below 0.49 cycles per sample).
  int ComputeFilters();
  // Overwrites size samples of out and aux.
  void Process(const float* excitation, float* out, float* aux, int size);

  void set_mode_count(int n) { mode_count_ = n < 0 ? 0 : (n > kMaxModes ? kMaxModes : n); }
  int mode_count() const { return mode_count_; }
  // Partial frequency of mode i (cycles per sample) after ComputeFilters.
  float partial(int i) const { return partial_[i]; }

  float frequency = 220.0f / 48000.0f;
  float structure = 0.25f;
  float brightness = 0.5f;
  float position = 0.999f;
  float damping = 0.3f;

 private:
  float previous_position_ = 0.0f;
  int mode_count_ = kMaxModes;
  float g_[kMaxModes];
  float r_[kMaxModes];
  float h_[kMaxModes];
  float s1_[kMaxModes];
  float s2_[kMaxModes];
  float partial_[kMaxModes];
};

}  // namespace fent::rings
