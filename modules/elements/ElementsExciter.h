// The excitation sources of the elements voice at 32 kHz: grains of a
// breath, percussion samples, mallet and plectrum impulses, streams of
// particles, turbulent flow and white noise. Each reports how much it damps
// the resonator (a mallet resting on the object, a plectrum held on the
// string).
#pragma once

#include <cstdint>

#include "modules/rings/RingsDsp.h"

namespace fent::elements {

enum ExciterModel {
  kExciterGranularSample = 0,
  kExciterSamplePlayer,
  kExciterMallet,
  kExciterPlectrum,
  kExciterParticles,
  kExciterFlow,
  kExciterNoise,
  kExciterModelCount,
};

// Gate flags handed to Process.
enum ExciterFlags : uint8_t {
  kGateRising = 1,
  kGateFalling = 2,
  kGateHigh = 4,
};

class ElementsExciter {
 public:
  void Init();
  // Writes size samples.
  void Process(uint8_t flags, float* out, int size);
  // Height of an impulse by timbre.
  static float ImpulseGain(float timbre);

  void set_model(int m) { model_ = m < 0 ? 0 : (m >= kExciterModelCount ? kExciterModelCount - 1 : m); }
  int model() const { return model_; }
  float damping() const { return damping_; }

  float parameter = 0.0f;
  float timbre = 0.99f;
  float signature = 0.0f;

 private:
  void ProcessGranularSample(uint8_t flags, float* out, int size);
  void ProcessSamplePlayer(uint8_t flags, float* out, int size);
  void ProcessMallet(uint8_t flags, float* out, int size);
  void ProcessPlectrum(uint8_t flags, float* out, int size);
  void ProcessParticles(uint8_t flags, float* out, int size);
  void ProcessFlow(uint8_t flags, float* out, int size);
  void ProcessNoise(uint8_t flags, float* out, int size);
  void Filter(float* out, int size);

  int model_ = kExciterMallet;
  rings::RingsSvf filter_;
  float damping_state_ = 0.0f;
  float sign_or_gap_ = 0.5f;
  float particle_amplitude_ = 0.0f;
  float damping_ = 0.0f;
  uint32_t play_position_ = 0;
  // The sample player waits for its first note instead of playing a sound
  // as the voice starts.
  bool sample_waiting_ = true;
  int particle_countdown_ = 0;
  int plectrum_countdown_ = 0;
};

}  // namespace fent::elements
