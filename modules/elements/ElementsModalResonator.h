// The MODAL resonator of the elements voice at 32 kHz: up to 64 band-pass
// modes tuned to stretched harmonics, the first 8 of which can also be bowed
// through delay-line waveguides with a friction curve. Two pickups: one at
// the POSITION point, one wandering slowly around a per-instance offset.
#pragma once

#include <cstdint>

#include "core/dsp/Float4.h"

namespace fent::elements {

class ElementsModalResonator {
 public:
  static constexpr int kMaxModes = 64;
  static constexpr int kMaxBowedModes = 8;
  static constexpr int kLineSize = 1024;
  // Samples whose band-passes are all computed before their pickups are
  // summed (a part block is 16).
  static constexpr int kChunk = 16;

  void Init();
  // Sets the coefficients; the upper modes (from 25 on) are refreshed on
  // alternate calls. Returns the modes in use.
  int ComputeFilters();
  // bow_strength and excitation: size samples each; out and aux are
  // overwritten.
  void Process(const float* bow_strength, const float* excitation, float* out, float* aux, int size);

  void set_mode_count(int n) { mode_count_ = n < 0 ? 0 : (n > kMaxModes ? kMaxModes : n); }
  int mode_count() const { return mode_count_; }
  float partial(int i) const { return partial_[i]; }
  int bowed_delay(int i) const { return bowed_delay_[i]; }
  float mode_g(int i) const { return g_[i]; }

  float frequency = 220.0f / 32000.0f;
  float geometry = 0.25f;
  float brightness = 0.5f;
  float position = 0.999f;
  float damping = 0.3f;
  float modulation_frequency = 0.0f;
  float modulation_offset = 0.0f;

 private:
  // The first pickup's weight of every mode for a position cosine, kept
  // until the cosine changes.
  void PreparePickupWeights(float cosine);

  float smoothed_position_ = 0.0f;
  float lfo_phase_ = 0.0f;
  float bow_signal_ = 0.0f;
  int mode_count_ = kMaxModes;
  uint64_t calls_ = 0;
  // The inputs the coefficients were last computed from, and how many calls
  // in a row they have been the same: from the second, both halves of the
  // upper modes already hold them and nothing needs recomputing.
  uint32_t filter_inputs_[5] = {};
  int same_inputs_calls_ = 0;
  int modes_in_use_ = 0;
  float g_[kMaxModes], r_[kMaxModes], h_[kMaxModes], s1_[kMaxModes], s2_[kMaxModes];
  float partial_[kMaxModes];
  Float4 pickup_weight_[kMaxModes];
  float pickup_cosine_ = 0.0f;
  bool pickup_weights_ready_ = false;
  // One chunk's band-pass outputs, mode by mode.
  float band_by_mode_[kMaxModes][kChunk];
  float bowed_g_[kMaxBowedModes], bowed_r_[kMaxBowedModes], bowed_h_[kMaxBowedModes];
  float bowed_s1_[kMaxBowedModes], bowed_s2_[kMaxBowedModes];
  int bowed_write_[kMaxBowedModes];
  int bowed_delay_[kMaxBowedModes];
  float bowed_line_[kMaxBowedModes][kLineSize];
};

}  // namespace fent::elements
