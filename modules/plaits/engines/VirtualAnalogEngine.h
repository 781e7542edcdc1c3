// VIRTUAL ANLG: a pair of hard-synced variable-shape oscillators with a
// detuned twin, plus a variable saw and a narrow-pulse oscillator.
// HARMONICS detunes the twin, TIMBRE sweeps the sync and the pulse, MORPH
// shapes the pair and the saw. OUT: pulse plus saw; AUX: the synced pair
// against its twin.
#pragma once

#include "modules/plaits/engines/Engine.h"
#include "modules/plaits/dsp/PlaitsVariableSawOscillator.h"
#include "modules/plaits/dsp/PlaitsVariableShapeOscillator.h"

namespace fent::plaits {

class VirtualAnalogEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Detune of the twin in semitones: 0 only at the middle of the knob, then
  // fifth, octave, octave and fifth, two octaves either way.
  static float ComputeDetuning(float harmonics);
  // How far above the note the synced pair's slave runs, in semitones.
  static float SyncSweep(float timbre) { return 48.0f * timbre * timbre; }
  // The narrow pulse's slave above the note: none below the middle of TIMBRE.
  static float PulseSyncOffset(float timbre) {
    return timbre < 0.5f ? 0.0f : 192.0f * (timbre - 0.5f) * (timbre - 0.5f);
  }
  // Target gains of the narrow pulse and the saw in the output mix.
  struct MixGains {
    float pulse;
    float saw;
  };
  static MixGains Mix(float timbre, float morph);

 private:
  PlaitsVariableShapeOscillator primary_;
  PlaitsVariableShapeOscillator detuned_;
  PlaitsVariableShapeOscillator pulse_;
  PlaitsVariableSawOscillator saw_;
  float pulse_gain_ = 0.0f;
  float saw_gain_ = 0.0f;
  float* scratch_ = nullptr;  // kPlaitsBlockSize floats of working memory
};

}  // namespace fent::plaits
