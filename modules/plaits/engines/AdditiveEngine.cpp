/*
 * Each Render moves the 24 OUT levels and the 8 AUX levels one smoothing step toward a spectral
 * envelope, scales each set to a sum near 1, and renders them with three harmonic oscillator
 * banks: bank 0 reads OUT from level 0, bank 1 from level 12, bank 2 the AUX block. The levels
 * live in memory taken in Init, and Reset zeroes them, so after a model switch they glide up from
 * silence. Render writes silence when no memory was granted.
 */
#include "modules/plaits/engines/AdditiveEngine.h"

#include <algorithm>
#include <cmath>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsSineWrapped.h"
#include "modules/plaits/dsp/PlaitsUnit.h"

namespace fent::plaits {
namespace {

// Twelve AUX slots follow the 24 OUT levels; the four slots not named in kOrganHarmonics (4, 6, 8,
// 10) are written only by Reset.
constexpr int kAmplitudeCount = AdditiveEngine::kOutHarmonics + 12;

const int kIntegerHarmonics[AdditiveEngine::kOutHarmonics] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};


}  // namespace

const int AdditiveEngine::kOrganHarmonics[kAuxHarmonics] = {0, 1, 2, 3, 5, 7, 9, 11};

void AdditiveEngine::Init(PlaitsBufferAllocator* allocator) {
  amplitudes_ = allocator->Allocate<float>(kAmplitudeCount);
  for (PlaitsHarmonicOscillatorBank& bank : banks_) bank.Init();
}

void AdditiveEngine::Reset() {
  if (amplitudes_ != nullptr) std::fill(amplitudes_, amplitudes_ + kAmplitudeCount, 0.0f);
}

void AdditiveEngine::UpdateAmplitudes(float centroid, float slope, float bumps,
                                      float* amplitudes, const int* indices, int count) {
  const float n = static_cast<float>(count - 1);
  // With slope 2 and bumps 0, margin is -0.5 and centre runs from 0.25 at TIMBRE 0 to 22.75 at
  // TIMBRE 1.
  const float margin = (1.0f / slope - 1.0f) / (1.0f + bumps);
  const float centre = centroid * (n + margin) - 0.5f * margin;
  // Starting at 0.001 keeps the division finite when every level is 0, as after Reset.
  float sum = 0.001f;
  for (int i = 0; i < count; ++i) {
    const float order = std::fabs(static_cast<float>(i) - centre) * slope;
    // This is 2(1 - order) within 1/slope of centre and 0 beyond; it is then squared, multiplied
    // by the ripple, and raised to the fourth power.
    float gain = 1.0f - order + std::fabs(1.0f - order);
    gain *= gain;
    const float bump = 1.0f + PlaitsSineWrapped(0.25f + order * bumps);
    gain *= bump;
    gain *= gain;
    gain *= gain;
    const int j = indices[i];
    // Each call moves a level 0.1% of the way to its target, which makes the slow glide.
    amplitudes[j] += 0.001f * (gain - amplitudes[j]);
    sum += amplitudes[j];
  }
  const float normalisation = 1.0f / sum;
  for (int i = 0; i < count; ++i) amplitudes[indices[i]] *= normalisation;
}

void AdditiveEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                            size_t size, bool*) {
  if (amplitudes_ == nullptr) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
    return;
  }
  const float harmonics = PlaitsUnit(parameters.harmonics);
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  const float centroid = PlaitsUnit(parameters.timbre);
  const float r = (1.0f - 0.6f * harmonics) * PlaitsUnit(parameters.morph);
  const float slope = 0.01f + 1.99f * r * r * r;
  const float bumps = 16.0f * harmonics * harmonics;

  UpdateAmplitudes(centroid, slope, bumps, amplitudes_, kIntegerHarmonics, kOutHarmonics);
  banks_[0].RenderHarmonics1To12(f0, amplitudes_, out, size);
  banks_[1].RenderHarmonics13To24(f0, amplitudes_ + 12, out, size);

  float* organ = amplitudes_ + kOutHarmonics;
  UpdateAmplitudes(centroid, slope, bumps, organ, kOrganHarmonics, kAuxHarmonics);
  banks_[2].RenderHarmonics1To12(f0, organ, aux, size);
}

}  // namespace fent::plaits
