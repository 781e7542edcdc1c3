// The OMINOUS voice: two phase-modulation oscillator pairs running at eight
// times the 32 kHz rate and decimated back, each with its own level, through
// a resonant multimode filter whose cutoff follows an envelope, and panned by
// a slowly moving spatialiser. Same inputs and outputs as the resonator
// voice.
#pragma once

#include <cstdint>

#include "modules/elements/ElementsMultistageEnvelope.h"
#include "modules/elements/ElementsPatch.h"
#include "modules/rings/RingsDsp.h"

namespace fent::elements {

constexpr int kOversampling = 8;

class ElementsOminousModel {
 public:
  void Init();
  void Process(const ElementsPatch& patch, bool gate, const float* blow_in, const float* strike_in,
               float* excitation, float* center, float* side, float note, float strength, int size);

  float previous_level() const { return previous_level_; }

 private:
  struct Channel {
    float previous_input = 0.0f;
    uint32_t carrier_phase = 0;
    uint32_t modulator_phase = 0;
    float previous_amount = 0.0f;
    float previous_output = 0.0f;
    float aa_lp = 0.0f, aa_bp = 0.0f;
    int decimator_write = 0;
    float decimator_ring[256] = {};
    float gain = 0.0f;
    rings::RingsSvf filter;
    float pan = 0.0f;
    float lfo_phase = 0.0f;
    float spread_lp = 0.0f, spread_bp = 0.0f;
    float pan_gain[2] = {0.0f, 0.0f};
  };

  void RenderChannel(Channel& ch, const ElementsPatch& patch, const float* input, float level, float ratio_knob,
                     float depth_knob, float detune, float note, float lfo_rate, float vca_start, float vca_end,
                     float boost, float* excitation, float* center, float* side, int size);

  bool previous_gate_ = false;
  ElementsMultistageEnvelope envelope_;
  float previous_level_ = 0.0f;
  float smoothed_damping_ = 0.0f;
  float smoothed_bow_timbre_ = 0.0f;
  Channel channels_[2];
  float oversampled_[kBlockSize * kOversampling];
  float decimated_[kBlockSize];
};

}  // namespace fent::elements
