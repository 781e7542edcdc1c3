// The elements synthesizer as the module plays it: the patch, one resonator
// voice and one OMINOUS voice, rendered 16 samples at a time at 32 kHz, mixed
// to stereo by the SPACE amount into the space reverb, with a guard that
// resets the resonators when their energy runs away.
#pragma once

#include <cstdint>

#include "modules/elements/ElementsOminousModel.h"
#include "modules/elements/ElementsPatch.h"
#include "modules/elements/ElementsResonatorVoice.h"
#include "modules/elements/ElementsReverb.h"

namespace fent::elements {

// The five per-instance patch values drawn from seed words.
struct SeededValues {
  float signature;
  float modulation_frequency;
  float modulation_offset;
  float reverb_diffusion;
  float reverb_lp;
};
SeededValues SeedValues(const uint32_t* words, int count);

class ElementsPart {
 public:
  // memory: the module's 32768-sample reverb ring (cleared here).
  void Init(int16_t* memory);
  void Seed(const uint32_t* words, int count);
  void Process(const ElementsPerformanceState& performance, const float* blow_in, const float* strike_in,
               float* out, float* aux, int size);

  ElementsPatch* mutable_patch() { return &patch_; }
  const ElementsPatch& patch() const { return patch_; }
  void set_ominous(bool on) { ominous_ = on; }
  bool ominous() const { return ominous_; }
  void set_resonator_model(int m) { resonator_model_ = m < 0 ? 0 : (m > 2 ? 2 : m); }
  int resonator_model() const { return resonator_model_; }
  bool panic() const { return panic_; }
  float energy() const { return energy_; }
  const ElementsResonatorVoice& voice() const { return voice_; }
  // The reverb settings of the last block.
  const ElementsReverb& reverb() const { return reverb_; }

 private:
  ElementsPatch patch_;
  ElementsResonatorVoice voice_;
  ElementsOminousModel ominous_voice_;
  bool ominous_ = false;
  int resonator_model_ = 0;
  bool panic_ = false;
  bool previous_gate_ = false;
  float note_ = 69.0f;
  float silence_[kBlockSize] = {};
  float excitation_[kBlockSize];
  float center_[kBlockSize];
  float side_[kBlockSize];
  float energy_ = 0.0f;
  ElementsReverb reverb_;
};

}  // namespace fent::elements
