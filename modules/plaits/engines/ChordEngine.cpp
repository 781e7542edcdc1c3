/*
 * Each call smooths MORPH and TIMBRE, sets the chord, and renders five voices. Each voice mixes a
 * divide-down oscillator and a wavetable oscillator, weighted by WavetableAmount. Voices whose bit
 * is set in the root mask from ComputeInversion go to aux, the rest to out. At the end aux is
 * added into out and then tripled, so out holds every voice.
 */
#include "modules/plaits/engines/ChordEngine.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsUnit.h"
#include "modules/plaits/dsp/tables/PlaitsWavetables.h"

namespace fent::plaits {
namespace {

// saw 1, square 1, saw 2, square 2, saw 4, square 4 (at the note, one and
// two octaves up).
const float kRegistrations[8][6] = {
    {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},     {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},     {0.33f, 0.0f, 0.33f, 0.0f, 0.33f, 0.0f},
    {0.33f, 0.0f, 0.0f, 0.33f, 0.0f, 0.33f},  {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f},
    {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f},     {0.0f, 0.1f, 0.1f, 0.0f, 0.2f, 0.6f},
};

// These are wave numbers in the shared bank; kWaves turns them into pointers once, at static
// initialisation.
const int kWaveList[15] = {177, 182, 180, 48, 49, 50, 55, 167, 166, 165, 164, 163, 162, 161, 160};

struct WaveList {
  const int16_t* waves[15];
  WaveList() {
    for (int i = 0; i < 15; ++i) waves[i] = PlaitsWave(kWaveList[i]);
  }
};
const WaveList kWaves;


}  // namespace

const float ChordEngine::kFadePoints[kVoices] = {0.55f, 0.47f, 0.49f, 0.51f, 0.53f};

void ChordEngine::Init(PlaitsBufferAllocator* allocator) {
  for (int v = 0; v < kVoices; ++v) {
    divide_down_[v].Init();
    wavetable_[v].Init();
  }
  chords_.Init(allocator);
  morph_ = 0.0f;
  timbre_ = 0.0f;
}

void ChordEngine::Reset() { chords_.Reset(); }

float ChordEngine::WavetableAmount(int voice, float morph) {
  // Voice 0, for example, moves from organ at MORPH 0.55 to wavetable at 0.57.
  return std::clamp(50.0f * (morph - kFadePoints[voice]), 0.0f, 1.0f);
}

void ChordEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                         size_t size, bool*) {
  morph_ += 0.1f * (PlaitsUnit(parameters.morph) - morph_);
  timbre_ += 0.1f * (PlaitsUnit(parameters.timbre) - timbre_);
  chords_.SetChord(PlaitsUnit(parameters.harmonics));

  float registration[PlaitsStringSynthOscillator::kRegistrationSize] = {};
  // The registration position falls from 1 at MORPH 0 to 0 at MORPH about 0.465, just below the
  // earliest fade point of 0.47.
  InterpolateRegistration(kRegistrations, 8, std::max(1.0f - 2.15f * morph_, 0.0f),
                          registration);

  float ratios[kVoices];
  float amplitudes[kVoices];
  const int root_mask = chords_.ComputeInversion(timbre_, ratios, amplitudes);

  std::fill(out, out + size, 0.0f);
  std::fill(aux, aux + size, 0.0f);
  const float f0 = PlaitsNoteToFrequency(parameters.note) * 0.998f;
  // The wave index stays 0 up to MORPH about 0.535 and reaches about 1 at MORPH 1.
  const float waveform = std::max(2.15f * morph_ - 1.1502501f, 0.0f);

  for (int v = 0; v < kVoices; ++v) {
    const float wavetable_amount = WavetableAmount(v, morph_);
    const float f = f0 * ratios[v];
    // The organ part is full up to f 0.09375 and gone from f 0.125, and it shrinks as the
    // wavetable part grows.
    const float divide_down_amount = std::clamp(4.0f - 32.0f * f, 0.0f, 1.0f) *
                                     (1.0f - wavetable_amount);
    float* destination = (root_mask & (1 << v)) ? aux : out;
    if (wavetable_amount != 0.0f) {
      wavetable_[v].Render(kWaves.waves, destination, size, 1.004f * f,
                           amplitudes[v] * wavetable_amount, waveform);
    }
    if (divide_down_amount != 0.0f) {
      divide_down_[v].Render(registration, f, amplitudes[v] * divide_down_amount, destination,
                             size);
    }
  }
  for (size_t i = 0; i < size; ++i) {
    out[i] += aux[i];
    aux[i] *= 3.0f;
  }
}

}  // namespace fent::plaits
