// The elements synthesizer's patch: what the knobs set, and the few values
// each instance draws from its seed.
#pragma once

namespace fent::elements {

constexpr int kBlockSize = 16;  // samples at 32 kHz per part block

struct ElementsPatch {
  float exciter_envelope_shape = 1.0f;
  float exciter_bow_level = 0.0f;
  float exciter_bow_timbre = 0.5f;
  float exciter_blow_level = 0.0f;
  float exciter_blow_meta = 0.5f;
  float exciter_blow_timbre = 0.5f;
  float exciter_strike_level = 0.8f;
  float exciter_strike_meta = 0.5f;
  float exciter_strike_timbre = 0.5f;
  float exciter_signature = 0.0f;
  float resonator_geometry = 0.2f;
  float resonator_brightness = 0.5f;
  float resonator_damping = 0.25f;
  float resonator_position = 0.3f;
  float resonator_modulation_frequency = 0.000015625f;
  float resonator_modulation_offset = 0.1f;
  float reverb_diffusion = 0.625f;
  float reverb_lp = 0.7f;
  float space = 0.5f;
};

struct ElementsPerformanceState {
  bool gate = false;
  float note = 69.0f;        // semitones
  float modulation = 0.0f;   // semitones
  float strength = 0.5f;     // 0..1
};

}  // namespace fent::elements
