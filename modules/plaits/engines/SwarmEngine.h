// SWARM: eight voices around the note drifting in pitch by random glides or
// grains. HARMONICS spreads their pitches, TIMBRE sets how often they move,
// MORPH the grain size (gliding at 1, short grains at 0). With the trigger in
// use each strike starts a burst of grains that slows down. OUT: sawtooths;
// AUX: sines.
#pragma once

#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class PlaitsSwarmVoice;

class SwarmEngine : public Engine {
 public:
  static constexpr int kVoiceCount = 8;

  void Init(PlaitsBufferAllocator* allocator) override;
  // Puts every voice back to its starting configuration.
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Grain window length as a ratio: 0.25 (MORPH 1, gliding) to 32 (MORPH 0).
  static float SizeRatio(float morph);
  // Phase advance of the random steps per block of size samples.
  static float Density(float timbre, size_t size);

 private:
  PlaitsSwarmVoice* voices_ = nullptr;  // kVoiceCount, in the shared memory
};

}  // namespace fent::plaits
