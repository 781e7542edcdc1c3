// CHIPTUNE: the tone generators of early game consoles. Untriggered, five
// hard-synced squares play the chord HARMONICS selects, TIMBRE setting the
// inversion; triggered, one square steps through the chord as an arpeggio on
// each strike, TIMBRE choosing among 12 patterns (up, down, up-down, random,
// over 1, 2 or 4 octaves). MORPH sets the squares' sync character. AUX: a
// 16-level stepped triangle on the root an octave down. With a trigger the
// model shapes its own decay, whose length and sign TIMBRE ENV sets.
#pragma once

#include "modules/plaits/dsp/chords/PlaitsArpeggiator.h"
#include "modules/plaits/dsp/PlaitsChordBank.h"
#include "modules/plaits/dsp/PlaitsHysteresisQuantizer.h"
#include "modules/plaits/dsp/oscillators/PlaitsSteppedTriangleOscillator.h"
#include "modules/plaits/dsp/oscillators/PlaitsSuperSquareOscillator.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class ChiptuneEngine : public Engine {
 public:
  static constexpr int kVoices = PlaitsChordBank::kVoiceCount;
  // Envelope shape meaning "no envelope".
  static constexpr float kNoEnvelope = 2.0f;

  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Written by the voice before each Render; 2.0 means no envelope.
  void set_envelope_shape(float shape) { envelope_shape_ = shape; }

  const PlaitsArpeggiator& arpeggiator() const { return arpeggiator_; }
  const PlaitsChordBank& chords() const { return chords_; }

 private:
  PlaitsSuperSquareOscillator voice_[kVoices];
  PlaitsSteppedTriangleOscillator bass_;
  PlaitsChordBank chords_;
  PlaitsArpeggiator arpeggiator_;
  PlaitsHysteresisQuantizer pattern_selector_;
  float envelope_shape_ = kNoEnvelope;
  float envelope_state_ = 0.0f;
  float aux_envelope_amount_ = 0.0f;
};

}  // namespace fent::plaits
