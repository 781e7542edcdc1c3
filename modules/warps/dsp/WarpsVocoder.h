// The 20-band vocoder at the top of the ALGORITHM knob: the modulator's band
// envelopes are followed and imposed on the carrier's bands, optionally
// taken from other bands (formant shift), then summed and limited. Release
// near its top freezes the envelopes, so the last spectrum is held.
//
// Threads: the voice's rendering thread only.
#pragma once

#include "modules/warps/dsp/WarpsFilterBank.h"
#include "modules/warps/dsp/WarpsLimiter.h"

namespace fent::warps {

struct WarpsEnvelopeFollower {
  float attack = 0.1f;
  float decay = 0.1f;
  float envelope = 0.0f;
  float level = 0.0f;  // smoothed block maximum of the envelope
  bool frozen = false;
};

class WarpsVocoder {
 public:
  void Init(float sample_rate);
  // modulator and carrier: n full-rate samples (a multiple of 12, at most
  // 96); out may be the carrier block.
  void Process(const float* modulator, const float* carrier, float* out, int n);

  void set_release(float release) { release_ = release; }
  void set_formant_shift(float shift) { formant_shift_ = shift; }

  const WarpsEnvelopeFollower& follower(int band) const { return followers_[band]; }

 private:
  float sample_rate_ = 48000.0f;
  float release_ = 0.5f;
  float formant_shift_ = 0.5f;
  WarpsFilterBank modulator_bank_;
  WarpsFilterBank carrier_bank_;
  float gain_[kWarpsBands][2] = {};
  float target_[kWarpsBands][2] = {};
  WarpsEnvelopeFollower followers_[kWarpsBands];
  float envelope_[kWarpsBankMaxFrames] = {};
  WarpsLimiter limiter_;
};

}  // namespace fent::warps
