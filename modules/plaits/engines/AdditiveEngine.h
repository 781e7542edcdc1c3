// ADDITIVE: OUT sums the first 24 harmonics of the note, AUX eight
// organ-like ones (1, 2, 3, 4, 6, 8, 10, 12). A spectral envelope sets their
// levels: TIMBRE its centre, MORPH its width, HARMONICS a ripple across it.
// Levels glide slowly and are normalised to a constant sum.
#pragma once

#include "modules/plaits/dsp/oscillators/PlaitsHarmonicOscillatorBank.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class AdditiveEngine : public Engine {
 public:
  static constexpr int kOutHarmonics = 24;
  static constexpr int kAuxHarmonics = 8;
  // Harmonic numbers minus one of the AUX set.
  static const int kOrganHarmonics[kAuxHarmonics];

  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // One smoothing step of the levels a[indices[0..count-1]] towards the
  // envelope, then all of them scaled to a sum of 1.
  static void UpdateAmplitudes(float centroid, float slope, float bumps, float* amplitudes,
                               const int* indices, int count);

 private:
  PlaitsHarmonicOscillatorBank banks_[3];
  float* amplitudes_ = nullptr;  // 24 OUT levels, then 12 AUX levels
};

}  // namespace fent::plaits
