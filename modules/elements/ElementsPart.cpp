#include "modules/elements/ElementsPart.h"

#include <cmath>
#include <cstring>

#include "core/dsp/SoftClip.h"
#include "modules/elements/ElementsTables.h"

namespace fent::elements {
namespace {

// Smoothed output power above which the resonator's damping eases off (the
// loudest ordinary strikes reach about 1).
constexpr float kEnergyEase = 1.5f;

}  // namespace

SeededValues SeedValues(const uint32_t* words, int count) {
  uint32_t h = 0xF0CACC1Au;
  for (int i = 0; i < count; ++i) h = (h ^ words[i]) * 1664525u + 1013904223u;
  SeededValues v;
  v.signature = static_cast<float>((h >> 12) & 7) * 0.125f;
  v.modulation_frequency = 0.0000125f + 0.000003125f * static_cast<float>(h & 7);
  v.modulation_offset = 0.05f + 0.0125f * static_cast<float>((h >> 3) & 7);
  v.reverb_diffusion = 0.55f + 0.01875f * static_cast<float>((h >> 6) & 7);
  v.reverb_lp = 0.7f + 0.025f * static_cast<float>((h >> 9) & 7);
  return v;
}

void ElementsPart::Init(int16_t* memory) {
  patch_ = ElementsPatch{};
  voice_.Init();
  ominous_voice_.Init();
  ominous_ = false;
  resonator_model_ = 0;
  panic_ = false;
  previous_gate_ = false;
  note_ = 69.0f;
  std::memset(silence_, 0, sizeof(silence_));
  energy_ = 0.0f;
  if (memory != nullptr) std::memset(memory, 0, rings::RingsReverb::kSize * sizeof(int16_t));
  reverb_.Init(memory);
  reverb_.diffusion = 0.625f;
  reverb_.low_pass = 0.7f;
}

void ElementsPart::Seed(const uint32_t* words, int count) {
  const SeededValues v = SeedValues(words, count);
  patch_.exciter_signature = v.signature;
  patch_.resonator_modulation_frequency = v.modulation_frequency;
  patch_.resonator_modulation_offset = v.modulation_offset;
  patch_.reverb_diffusion = v.reverb_diffusion;
  patch_.reverb_lp = v.reverb_lp;
}

void ElementsPart::Process(const ElementsPerformanceState& performance, const float* blow_in,
                           const float* strike_in, float* out, float* aux, int size) {
  if (size > kBlockSize) size = kBlockSize;
  if (panic_) {
    // Runaway energy last block: reset the resonators and sit out this one.
    voice_.Panic();
    energy_ = 0.0f;
    panic_ = false;
    std::memcpy(out, strike_in, sizeof(float) * size);
    std::memcpy(aux, blow_in, sizeof(float) * size);
    return;
  }

  // One voice only: the voice index is always 0.
  previous_gate_ = performance.gate;
  note_ = performance.note;
  std::memset(out, 0, sizeof(float) * size);
  std::memset(aux, 0, sizeof(float) * size);

  const float s = patch_.space < 1.0f ? patch_.space : 1.0f;
  const float m = s - 0.1f > 0.0f ? s - 0.1f : 0.0f;
  const float r = m - 0.5f > 0.0f ? m - 0.5f : 0.0f;
  const float dry = s <= 0.05f ? 1.0f : (s <= 0.1f ? 2.0f - 20.0f * s : 0.0f);

  if (!ominous_) {
    const float f = PartNoteFrequency(performance.modulation + note_);
    voice_.set_resonator_model(resonator_model_);
    // An object that barely loses energy (DAMPING near full) under a steady
    // exciter would grow until the guard below silences it: while the
    // output runs above full scale, the damping eases off, the more the
    // louder, so the object settles instead.
    const float over = energy_ > kEnergyEase ? kEnergyEase / energy_ : 1.0f;
    voice_.set_damping_scale(over * over);
    voice_.Process(patch_, performance.gate, blow_in, strike_in, excitation_, center_, side_, f,
                   performance.strength, size);
  } else {
    ominous_voice_.Process(patch_, performance.gate, blow_in, strike_in, excitation_, center_, side_,
                           performance.modulation + note_, performance.strength, size);
  }

  const float t = m < 0.7f ? m : 0.7f;
  for (int i = 0; i < size; ++i) {
    const float right = center_[i] + side_[i] * t;
    out[i] += center_[i] - side_[i] * t;
    aux[i] += right + dry * (excitation_[i] - right);
  }
  if (!ominous_) {
    for (int i = 0; i < size; ++i) {
      out[i] = SoftLimit(out[i]);
      aux[i] = SoftLimit(aux[i]);
    }
  }

  float e = energy_;
  for (int i = 0; i < size; ++i) {
    const float x2 = out[i] * out[i];
    e += (x2 - e) * (x2 > e ? 0.05f : 0.0005f);
  }
  if (!(e < 200.0f)) panic_ = true;  // also on a non-finite energy
  energy_ = std::isfinite(e) ? e : 200.0f;

  reverb_.amount = r;
  reverb_.input_gain = 0.2f;
  reverb_.time = 1.2f * r + 0.35f;
  reverb_.diffusion = patch_.reverb_diffusion;
  reverb_.low_pass = patch_.reverb_lp;
  if (patch_.space >= 1.75f) {
    reverb_.input_gain = 0.0f;
    reverb_.time = 1.0f;
    reverb_.low_pass = 1.0f;
  }
  if (panic_) {
    // Nothing non-finite may reach the rack or stay in the reverb.
    for (int i = 0; i < size; ++i) {
      if (!std::isfinite(out[i])) out[i] = 0.0f;
      if (!std::isfinite(aux[i])) aux[i] = 0.0f;
    }
  }
  reverb_.Process(out, aux, size);
}

}  // namespace fent::elements
