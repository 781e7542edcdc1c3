/*
 * Turns one patch and its modulations into a block of OUT and AUX frames. Init points 24 slots at
 * 22 model objects, the six-op object filling slots 2 to 4, and gives each model its slot's row of
 * kSlotSettings. Render runs in a fixed order: delayed trigger and hysteresis detection, a
 * sample-and-hold of the engine CV, slot selection with a reload on change, the decay envelope
 * feeding the three modulation amounts, the model into out_buffer_ and aux_buffer_, then the LPG
 * envelope and one output stage per channel.
 */
#include "modules/plaits/PlaitsVoice.h"

#include <algorithm>
#include <cmath>

#include "modules/plaits/PlaitsBufferAllocator.h"

namespace fent::plaits {
namespace {

// Slot order is the MODEL knob's order. A negative gain sends the channel
// through the limiter with the magnitude as pre-gain. The trimmed OUT gains
// bring those models to the level of the others at the same knobs.
const PlaitsPostProcessingSettings kSlotSettings[kPlaitsModelCount] = {
    {1.0f, 1.0f, false},   // 0 CLASSIC VCF
    {0.7f, 0.7f, false},   // 1 PHASE DIST
    {1.0f, 1.0f, true},    // 2 6-OP FM I
    {1.0f, 1.0f, true},    // 3 6-OP FM II
    {1.0f, 1.0f, true},    // 4 6-OP FM III
    {0.7f, 0.7f, false},   // 5 WAVE TERRAIN
    {0.8f, 0.8f, false},   // 6 STRING MACH
    {0.5f, 0.5f, false},   // 7 CHIPTUNE
    {0.8f, 0.8f, false},   // 8 VIRTUAL ANLG
    {0.7f, 0.6f, false},   // 9 WAVESHAPER
    {0.6f, 0.6f, false},   // 10 2-OP FM
    {0.7f, 0.6f, false},   // 11 FORMANT GRAIN
    {1.0f, 0.8f, false},   // 12 ADDITIVE (trimmed up)
    {0.6f, 0.6f, false},   // 13 WAVETABLE
    {0.8f, 0.8f, false},   // 14 CHORDS
    {-0.7f, 0.8f, false},  // 15 SPEECH
    {-3.0f, 1.0f, false},  // 16 SWARM
    {-1.0f, -1.0f, false}, // 17 FILT NOISE
    {-2.0f, 1.0f, false},  // 18 PARTICLES
    {-2.0f, 0.8f, true},   // 19 INHARM STRING (trimmed up)
    {-1.0f, 0.8f, true},   // 20 MODAL
    {0.8f, 0.8f, true},    // 21 ANALOG KICK
    {0.8f, 0.8f, true},    // 22 ANALOG SNARE
    {0.8f, 0.8f, true},    // 23 ANALOG HAT
};

// Bends a modulation amount so the middle of its knob is a small dead zone:
// 0 at 0, +-0.9975 at +-1.
inline float ModulationCurve(float a) {
  return 1.05f * a * std::max(std::fabs(a) - 0.05f, 0.05f);
}

// std::clamp that also turns NaN into lo.
inline float Clamp(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

}  // namespace

const PlaitsPostProcessingSettings& PlaitsSlotSettings(int slot) {
  // Out-of-range slots read the nearest row: 30 reads slot 23's, -1 reads slot 0's.
  return kSlotSettings[std::clamp(slot, 0, kPlaitsModelCount - 1)];
}

void PlaitsVoice::Init(PlaitsBufferAllocator* allocator) {
  // Order must match kSlotSettings; the six-op object sits at indices 2, 3 and 4.
  Engine* const models[kPlaitsModelCount] = {
      &virtual_analog_vcf_engine_, &phase_distortion_engine_, &six_op_engine_,
      &six_op_engine_,             &six_op_engine_,           &wave_terrain_engine_,
      &string_machine_engine_,     &chiptune_engine_,         &virtual_analog_engine_,
      &waveshaping_engine_,        &fm_engine_,               &grain_engine_,
      &additive_engine_,           &wavetable_engine_,        &chord_engine_,
      &speech_engine_,             &swarm_engine_,            &noise_engine_,
      &particle_engine_,           &string_engine_,           &modal_engine_,
      &bass_drum_engine_,          &snare_drum_engine_,       &hi_hat_engine_,
  };
  for (int i = 0; i < kPlaitsModelCount; ++i) {
    // The shared six-op object is written three times and keeps slot 4's row, which equals rows 2
    // and 3.
    models[i]->post_processing_settings = kSlotSettings[i];
    slots_[i] = models[i];
  }
  slot_count_ = kPlaitsModelCount;

  for (int i = 0; i < kPlaitsModelCount; ++i) {
    // The six-op object is therefore initialised three times, each from a rewound allocator.
    allocator->Rewind();
    slots_[i]->Init(allocator);
  }

  engine_quantizer_.Init(kPlaitsModelCount, 0.05f, 23.0f, 0.0f);
  // -1 matches no slot, so the first Render loads, resets and clears the limiter for its model.
  previous_slot_ = -1;

  out_post_processor_.Init();
  aux_post_processor_.Init();

  decay_envelope_.Init();
  lpg_envelope_.Init();
  trigger_state_ = false;
  held_engine_cv_ = 0.0f;
  previous_note_cv_ = 0.0f;
  trigger_delay_.Init();
  last_trigger_flags_ = 0;
}

void PlaitsVoice::Render(const PlaitsPatch& patch, const PlaitsModulations& modulations,
                         PlaitsFrame* frames, size_t size, bool aux_unused) {
  // The model buffers hold one block; the caller splits longer renders.
  if (size == 0 || frames == nullptr) return;
  // Frames beyond kPlaitsBlockSize keep their old contents.
  if (size > kPlaitsBlockSize) size = kPlaitsBlockSize;

  // Trigger: delayed by four calls, then detected with hysteresis.
  const float trigger = trigger_delay_.Process(modulations.trigger);
  bool rising_edge = false;
  // Up above 0.3, down below 0.1: a trigger of 0.2 keeps whatever state it finds.
  if (trigger_state_) {
    if (trigger < 0.1f) trigger_state_ = false;
  } else if (trigger > 0.3f) {
    trigger_state_ = true;
    rising_edge = true;
    decay_envelope_.Trigger();
    held_engine_cv_ = modulations.engine;
    // With LEVEL patched the gate is driven by level_response in the Process call below instead of
    // being struck.
    if (!modulations.level_patched) lpg_envelope_.Trigger();
  }

  // Model selection.
  float engine_cv = held_engine_cv_;
  // Patched trigger: the engine CV latched at the last strike is used, so CV changes of model land
  // only on a strike.
  if (!modulations.trigger_patched) {
    engine_cv = modulations.engine;
    held_engine_cv_ = engine_cv;
  }
  const int slot = engine_quantizer_.Process(patch.engine, engine_cv);
  Engine* const model = slots_[slot];
  if (slot != previous_slot_) {
    const uint8_t* data = nullptr;
    // Slots 2, 3 and 4 load factory banks 0, 1 and 2 into the one six-op object; other models get
    // nullptr. Only OUT's limiter restarts from a peak of 0.5.
    if (slot >= kSlotSixOpFirst && slot <= kSlotSixOpLast) {
      data = SixOpEngine::FactoryBank(slot - kSlotSixOpFirst);
    }
    model->LoadUserData(data);
    model->Reset();
    out_post_processor_.ResetLimiter();
    previous_slot_ = slot;
  }

  // Half-step smoothing: a note CV jump from 0 to 12 gives 6 on this call and 12 on the next.
  const float note_cv = 0.5f * (modulations.note + previous_note_cv_);
  previous_note_cv_ = modulations.note;

  int32_t flags = kTriggerUnpatched;
  if (modulations.trigger_patched) {
    flags = (trigger_state_ ? kTriggerHigh : 0) | (rising_edge ? kTriggerRisingEdge : 0);
  }
  last_trigger_flags_ = flags;

  const float envelope = decay_envelope_.Process(patch.decay);

  // Level 0.1 gives 0.13/0.4 = 0.325, 0.3 gives 0.65, 1 gives 1; negative levels give 0.
  const float level_response =
      Clamp(1.3f * modulations.level / (std::fabs(modulations.level) + 0.3f), 0.0f, 1.0f);
  const float accent = modulations.level_patched ? level_response : 0.8f;

  const float harmonics = Clamp(patch.harmonics + modulations.harmonics, 0.0f, 1.0f);

  // Per-model scaling of the envelope's reach (f: pitch and morph, t: timbre).
  float f = 1.0f;
  float t = 1.0f;
  if (slot == kSlotSpeech) {
    // Reach is 1 up to HARMONICS 1/6 and 0 from 1/3 (0.25 gives 0.5); the engine gets its own
    // amounts only with trigger patched and the matching CV unpatched.
    f = Clamp(2.0f - 6.0f * harmonics, 0.0f, 1.0f);
    speech_engine_.set_pitch_envelope_amount(
        modulations.trigger_patched && !modulations.frequency_patched
            ? patch.frequency_modulation_amount
            : 0.0f);
    speech_engine_.set_morph_envelope_amount(
        modulations.trigger_patched && !modulations.morph_patched
            ? patch.morph_modulation_amount
            : 0.0f);
  } else if (slot == kSlotChiptune) {
    // The TIMBRE ENV amount becomes the envelope shape, and t = 0 keeps the decay envelope off
    // timbre.
    if (modulations.trigger_patched && !modulations.timbre_patched) {
      chiptune_engine_.set_envelope_shape(patch.timbre_modulation_amount);
      t = 0.0f;
    } else {
      chiptune_engine_.set_envelope_shape(2.0f);
    }
  }

  // Unpatched trigger: pitch source 1 makes PITCH ENV a fixed note offset of at most about one
  // semitone; timbre and morph get no envelope.
  float pitch_source = 1.0f;
  float timbre_source = 0.0f;
  float morph_source = 0.0f;
  if (modulations.trigger_patched) {
    // At envelope 1 and full amount the note rises about 47.9 semitones; at 0.5, about 12.
    pitch_source = 48.0f * f * envelope * envelope;
    timbre_source = t * envelope;
    morph_source = f * envelope;
  }
  // A patched CV replaces the envelope source outright; the curved knob amount still scales it.
  if (modulations.frequency_patched) pitch_source = modulations.frequency;
  if (modulations.timbre_patched) timbre_source = modulations.timbre;
  if (modulations.morph_patched) morph_source = modulations.morph;

  PlaitsEngineParameters parameters;
  parameters.trigger = flags;
  parameters.note = Clamp(
      patch.note + note_cv + ModulationCurve(patch.frequency_modulation_amount) * pitch_source,
      -119.0f, 120.0f);
  parameters.timbre = Clamp(
      patch.timbre + ModulationCurve(patch.timbre_modulation_amount) * timbre_source, 0.0f, 1.0f);
  parameters.morph = Clamp(
      patch.morph + ModulationCurve(patch.morph_modulation_amount) * morph_source, 0.0f, 1.0f);
  parameters.harmonics = harmonics;
  parameters.accent = accent;
  parameters.aux_unused = aux_unused;

  // The model writes into a copy, so it decides only this call's gate bypass and leaves the slot's
  // setting unchanged.
  bool already_enveloped = model->post_processing_settings.already_enveloped;
  model->Render(parameters, out_buffer_, aux_buffer_, size, &already_enveloped);

  const bool bypass_lpg =
      already_enveloped || (!modulations.level_patched && !modulations.trigger_patched);
  if (bypass_lpg) {
    lpg_envelope_.Bypass();
  } else {
    lpg_envelope_.Process(patch.decay, patch.lpg_colour, parameters.note,
                          modulations.level_patched, level_response);
  }

  const PlaitsPostProcessingSettings& settings = model->post_processing_settings;
  out_post_processor_.Process(bypass_lpg, out_buffer_, frames, &PlaitsFrame::out, size,
                              settings.out_gain, lpg_envelope_.gain(), lpg_envelope_.frequency(),
                              lpg_envelope_.hf_bleed());
  if (aux_unused) {
    // Rest follows the gate's gain and empties the filter so AUX returns without a jump; OUT is
    // already written.
    aux_post_processor_.Rest(bypass_lpg, settings.aux_gain, lpg_envelope_.gain());
    for (size_t i = 0; i < size; ++i) frames[i].aux = 0;
    return;
  }
  aux_post_processor_.Process(bypass_lpg, aux_buffer_, frames, &PlaitsFrame::aux, size,
                              settings.aux_gain, lpg_envelope_.gain(), lpg_envelope_.frequency(),
                              lpg_envelope_.hf_bleed());
}

}  // namespace fent::plaits
