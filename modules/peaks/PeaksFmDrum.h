// The kit's FM drum: a sine whose pitch is raised by decaying FM and pitch
// envelopes and bent by its own previous sample, with noise mixed in or
// overdrive applied. Fixed point at 48 kHz.
//
// Threads: audio thread only; the noise steps the rendering thread's
// SharedRandomState.
#pragma once

#include <cstdint>

namespace fent {

class PeaksFmDrum {
 public:
  void Init();
  void Process(const uint8_t* gate_flags, int16_t* out, int size);

  // Written by the kit before each Process.
  uint16_t pitch_envelope_amount = 0;
  uint16_t frequency = 0;  // 1/128 semitone
  uint16_t fm_amount = 0;
  uint16_t amplitude_decay = 0;
  uint16_t fm_decay = 0;
  uint16_t noise = 0;
  uint16_t overdrive = 0;

 private:
  int16_t previous_sample_ = 0;
  uint32_t phase_ = 0;
  uint32_t fm_envelope_phase_ = 0;
  uint32_t amplitude_envelope_phase_ = 0;
  uint32_t pitch_envelope_phase_ = 0;
  uint32_t increment_ = 0;
};

}  // namespace fent
