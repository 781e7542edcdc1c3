/*
 * Untriggered, all five chord voices are rendered one by one through aux and summed into out with
 * their inversion amplitudes. Triggered, voice 0 alone plays the arpeggiator's current note, which
 * advances on each rising edge. aux then receives the stepped triangle an octave below the root,
 * raised by the arpeggio octave. When the voice has set an envelope shape, a decay restarted at
 * each strike scales out and, by a gliding amount, aux.
 */
#include "modules/plaits/engines/ChiptuneEngine.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsUnit.h"

namespace fent::plaits {
void ChiptuneEngine::Init(PlaitsBufferAllocator* allocator) {
  // The fifth voice keeps the all-zero state the voice object starts in.
  for (int v = 0; v < kVoices - 1; ++v) voice_[v].Init();
  bass_.Init();
  chords_.Init(allocator);
  arpeggiator_.Init();
  pattern_selector_.Init(12, 0.075f, 12.0f, -0.5f);
  envelope_shape_ = kNoEnvelope;
  envelope_state_ = 0.0f;
  aux_envelope_amount_ = 0.0f;
}

void ChiptuneEngine::Reset() { chords_.Reset(); }

void ChiptuneEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                            size_t size, bool* already_enveloped) {
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  const float shape = PlaitsUnit(parameters.morph) * 0.995f;
  const bool drone = (parameters.trigger & kTriggerUnpatched) != 0;
  // A triggered note is shaped by the model's own decay, except at shape 0
  // (TIMBRE ENV centred, the default), where that decay holds for ever: then
  // the voice's low-pass gate closes the note as it does for every model.
  *already_enveloped = !drone && envelope_shape_ != 0.0f;

  float root_transposition = 1.0f;
  if (drone) {
    chords_.SetChord(PlaitsUnit(parameters.harmonics));
    float ratios[kVoices];
    float amplitudes[kVoices];
    chords_.ComputeInversion(PlaitsUnit(parameters.timbre), ratios, amplitudes);
    // Voices 1 and 3 are added with inverted polarity.
    amplitudes[1] = -amplitudes[1];
    amplitudes[3] = -amplitudes[3];
    std::fill(out, out + size, 0.0f);
    for (int v = 0; v < kVoices; ++v) {
      voice_[v].Render(f0 * ratios[v], shape, aux, size);
      for (size_t i = 0; i < size; ++i) out[i] += amplitudes[v] * aux[i];
    }
  } else {
    if (parameters.trigger & kTriggerRisingEdge) {
      chords_.SetChord(PlaitsUnit(parameters.harmonics));
      chords_.Sort();
      const int pattern = pattern_selector_.Process(0, PlaitsUnit(parameters.timbre));
      arpeggiator_.set_mode(pattern / 3);
      // Pattern p picks mode p / 3 and a range of 1, 2 or 4 octaves from p % 3; pattern 7, for
      // example, gives mode 2 over 2 octaves.
      arpeggiator_.set_range(1 << (pattern % 3));
      arpeggiator_.Clock(chords_.note_count());
      envelope_state_ = 1.0f;
    }
    const float octave = static_cast<float>(1 << arpeggiator_.octave());
    voice_[0].Render(f0 * octave * chords_.sorted_ratio(arpeggiator_.note()), shape, out, size);
    root_transposition = octave;
  }

  bass_.Render(aux, size, f0 * 0.5f * root_transposition);

  if (envelope_shape_ != kNoEnvelope) {
    const float shape_env = envelope_shape_;
    const float magnitude = std::fabs(shape_env);
    // Positive shapes of 0.05 or more envelope aux fully; negative shapes leave aux unshaped.
    const float aux_target = std::clamp(20.0f * shape_env, 0.0f, 1.0f);
    // At shape 0 the step subtracted from 1 is exactly 0, so state holds its strike value; larger
    // magnitudes take a bigger step per sample.
    const float decay =
        1.0f - magnitude * 4.1666666e-5f * SemitonesToRatio(std::min(60.0f * magnitude, 127.0f));
    float state = envelope_state_;
    float amount = aux_envelope_amount_;
    for (size_t i = 0; i < size; ++i) {
      state *= decay;
      // aux's share glides 1% per sample toward its target, so a change of sign does not jump.
      amount += (aux_target - amount) * 0.01f;
      out[i] *= state;
      aux[i] *= 1.0f + (state - 1.0f) * amount;
    }
    envelope_state_ = state;
    aux_envelope_amount_ = amount;
  }
}

}  // namespace fent::plaits
