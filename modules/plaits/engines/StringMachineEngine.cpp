/*
 * Plays four chord notes, chosen by HARMONICS, on divide-down oscillators whose registration is
 * derived from smoothed MORPH across 11 table rows. Even notes go to out and odd notes to aux.
 * Each channel is low-passed at a TIMBRE-set cutoff and cross-mixed with the other. The pair then
 * goes through a stereo ensemble.
 */
#include "modules/plaits/engines/StringMachineEngine.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsUnit.h"

namespace fent::plaits {
namespace {

// saw 1, square 1, saw 2, square 2, saw 4, square 4.
const float kRegistrations[11][6] = {
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},
    {0.4f, 0.0f, 0.2f, 0.0f, 0.4f, 0.0f}, {0.3f, 0.0f, 0.0f, 0.3f, 0.0f, 0.4f},
    {0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.7f}, {0.2f, 0.0f, 0.0f, 0.2f, 0.0f, 0.6f},
    {0.0f, 0.2f, 0.1f, 0.0f, 0.2f, 0.5f}, {0.0f, 0.3f, 0.0f, 0.3f, 0.0f, 0.4f},
    {0.0f, 0.4f, 0.0f, 0.3f, 0.0f, 0.3f}, {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

constexpr float kTwoPi = 6.28318531f;


}  // namespace

void StringMachineEngine::Init(PlaitsBufferAllocator* allocator) {
  chords_.Init(allocator);
  ensemble_.Init(allocator);
  for (PlaitsStringSynthOscillator& osc : divide_down_) osc.Init();
  // Assigning default-constructed filters clears their lp and bp state.
  filter_[0] = LowPass();
  filter_[1] = LowPass();
  morph_ = 0.0f;
}

// Reset leaves the filters and the smoothed morph untouched.
void StringMachineEngine::Reset() {
  chords_.Reset();
  ensemble_.Reset();
}

void StringMachineEngine::Render(const PlaitsEngineParameters& parameters, float* out,
                                 float* aux, size_t size, bool*) {
  const float timbre = PlaitsUnit(parameters.timbre);
  // One-pole smoothing per block: each call covers a tenth of the remaining gap to MORPH.
  morph_ += 0.1f * (PlaitsUnit(parameters.morph) - morph_);
  chords_.SetChord(PlaitsUnit(parameters.harmonics));
  float registration[PlaitsStringSynthOscillator::kRegistrationSize] = {};
  InterpolateRegistration(kRegistrations, 11, morph_, registration);

  std::fill(out, out + size, 0.0f);
  std::fill(aux, aux + size, 0.0f);
  const float f = PlaitsNoteToFrequency(parameters.note);
  // The slight flattening keeps the oscillators just below the note.
  const float f0 = f * 0.998f;
  for (int k = 0; k < 4; ++k) {
    const float fk = f0 * chords_.ratio(k);
    // Gain is 0.25 up to fk = 0.09375 (where 4 − 32 fk = 1) and fades to zero at fk = 0.125, so
    // high notes drop out.
    divide_down_[k].Render(registration, fk, 0.25f * std::clamp(4.0f - 32.0f * fk, 0.0f, 1.0f),
                           (k & 1) ? aux : out, size);
  }

  // TIMBRE 0 puts the cutoff at 2.1956 f; TIMBRE 0.5 puts it 60 semitones higher, which is 32
  // times that.
  const float cutoff = f * 2.1956f * SemitonesToRatio(120.0f * timbre);
  // Capping the cutoff at 0.158 before the 2π scaling bounds the filter coefficient. Aux's filter
  // opens 1.5 times wider.
  filter_[0].frequency = std::min(cutoff, 0.158f) * kTwoPi;
  filter_[1].frequency = std::min(1.5f * cutoff, 0.158f) * kTwoPi;
  for (size_t i = 0; i < size; ++i) {
    const float l = filter_[0].Process(out[i]);
    const float r = filter_[1].Process(aux[i]);
    // Each channel keeps two thirds of itself and takes one third of the other.
    out[i] = 0.66f * l + 0.33f * r;
    aux[i] = 0.66f * r + 0.33f * l;
  }

  // The ensemble amount is 0 at TIMBRE 0.5 and 1 at either end, while depth rises from 0.35 to 1.
  ensemble_.set_amount(2.0f * std::fabs(timbre - 0.5f));
  ensemble_.set_depth(0.35f + 0.65f * timbre);
  ensemble_.Process(out, aux, size);
}

}  // namespace fent::plaits
