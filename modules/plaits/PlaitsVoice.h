// The plaits macro oscillator proper: 24 model slots over 22 model objects.
// Each call turns a patch and its modulations into up to 24 frames of two
// 16-bit signals (OUT and AUX): trigger delay and detection, a decay envelope
// driving the three modulation amounts, model selection, the model, then the
// low-pass gate and an output stage per channel.
//
// Threads: Init where the owning module is initialised; Render on the thread
// that renders the voice, one call at a time. Nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/engines/AdditiveEngine.h"
#include "modules/plaits/engines/BassDrumEngine.h"
#include "modules/plaits/engines/ChiptuneEngine.h"
#include "modules/plaits/engines/ChordEngine.h"
#include "modules/plaits/engines/Engine.h"
#include "modules/plaits/engines/FMEngine.h"
#include "modules/plaits/engines/GrainEngine.h"
#include "modules/plaits/engines/HiHatEngine.h"
#include "modules/plaits/engines/ModalEngine.h"
#include "modules/plaits/engines/NoiseEngine.h"
#include "modules/plaits/engines/ParticleEngine.h"
#include "modules/plaits/engines/PhaseDistortionEngine.h"
#include "modules/plaits/dsp/PlaitsDecayEnvelope.h"
#include "modules/plaits/dsp/PlaitsHysteresisQuantizer.h"
#include "modules/plaits/dsp/PlaitsLpgEnvelope.h"
#include "modules/plaits/PlaitsPatch.h"
#include "modules/plaits/PlaitsPostProcessor.h"
#include "modules/plaits/PlaitsTriggerDelay.h"
#include "modules/plaits/engines/SixOpEngine.h"
#include "modules/plaits/engines/SnareDrumEngine.h"
#include "modules/plaits/engines/SpeechEngine.h"
#include "modules/plaits/engines/StringEngine.h"
#include "modules/plaits/engines/StringMachineEngine.h"
#include "modules/plaits/engines/SwarmEngine.h"
#include "modules/plaits/engines/VirtualAnalogEngine.h"
#include "modules/plaits/engines/VirtualAnalogVCFEngine.h"
#include "modules/plaits/engines/WaveTerrainEngine.h"
#include "modules/plaits/engines/WaveshapingEngine.h"
#include "modules/plaits/engines/WavetableEngine.h"

namespace fent::plaits {

class PlaitsBufferAllocator;

constexpr int kPlaitsModelCount = 24;

// Model slots with work of their own in the voice.
enum PlaitsModelSlot {
  kSlotClassicVcf = 0,
  kSlotSixOpFirst = 2,
  kSlotSixOpLast = 4,
  kSlotChiptune = 7,
  kSlotVirtualAnalog = 8,
  kSlotSpeech = 15,
};

// Output gains and gate use of each slot's model.
const PlaitsPostProcessingSettings& PlaitsSlotSettings(int slot);

class PlaitsVoice {
 public:
  // Every model takes its working memory from the allocator, rewound before
  // each one.
  void Init(PlaitsBufferAllocator* allocator);

  // Renders size frames; at most kPlaitsBlockSize are written (a size of 0
  // changes nothing). With aux_unused nobody listens to AUX: its samples are
  // written as 0 and the model and output stage skip the work behind them;
  // OUT is the same as with AUX rendered.
  void Render(const PlaitsPatch& patch, const PlaitsModulations& modulations,
              PlaitsFrame* frames, size_t size, bool aux_unused = false);

  // The slot rendered by the last call (-1 before the first).
  int active_slot() const { return previous_slot_; }
  bool trigger_high() const { return trigger_state_; }
  // Trigger flags handed to the model by the last call.
  int32_t last_trigger_flags() const { return last_trigger_flags_; }
  float decay_envelope() const { return decay_envelope_.value(); }
  const PlaitsLpgEnvelope& lpg_envelope() const { return lpg_envelope_; }
  Engine* model(int slot) const { return slots_[slot]; }

 private:
  VirtualAnalogEngine virtual_analog_engine_;
  WaveshapingEngine waveshaping_engine_;
  FMEngine fm_engine_;
  GrainEngine grain_engine_;
  AdditiveEngine additive_engine_;
  WavetableEngine wavetable_engine_;
  ChordEngine chord_engine_;
  SpeechEngine speech_engine_;
  SwarmEngine swarm_engine_;
  NoiseEngine noise_engine_;
  ParticleEngine particle_engine_;
  StringEngine string_engine_;
  ModalEngine modal_engine_;
  BassDrumEngine bass_drum_engine_;
  SnareDrumEngine snare_drum_engine_;
  HiHatEngine hi_hat_engine_;
  VirtualAnalogVCFEngine virtual_analog_vcf_engine_;
  PhaseDistortionEngine phase_distortion_engine_;
  SixOpEngine six_op_engine_;
  WaveTerrainEngine wave_terrain_engine_;
  StringMachineEngine string_machine_engine_;
  ChiptuneEngine chiptune_engine_;

  PlaitsHysteresisQuantizer engine_quantizer_;
  int32_t previous_slot_ = -1;
  float held_engine_cv_ = 0.0f;
  float previous_note_cv_ = 0.0f;
  bool trigger_state_ = false;
  PlaitsDecayEnvelope decay_envelope_;
  PlaitsLpgEnvelope lpg_envelope_;
  PlaitsTriggerDelay trigger_delay_;
  PlaitsPostProcessor out_post_processor_;
  PlaitsPostProcessor aux_post_processor_;

  Engine* slots_[kPlaitsModelCount] = {};
  int32_t slot_count_ = kPlaitsModelCount;
  int32_t last_trigger_flags_ = 0;

  float out_buffer_[kPlaitsBlockSize] = {};
  float aux_buffer_[kPlaitsBlockSize] = {};
};

}  // namespace fent::plaits
