/*
 * Runs the patch LFO, which has two parts. A phase in cycles drives one of six shapes with values
 * in 0..1. A delay ramp goes from 0 to 1 in two slopes, the first up to 0.5 and the second beyond
 * it. Step advances both by a number of samples, while SetTime places them directly at a time from
 * note start. Set reads sample_period_, so Init must run before it.
 */
#include "modules/plaits/fm/SixOpLfo.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SharedRandomState.h"
#include "modules/plaits/dsp/PlaitsSineTable.h"

namespace fent::plaits {
namespace {

constexpr float kLfoRateUnit = 0.005865f;

// Pitch modulation sensitivity 0..7 as a depth factor.
constexpr float kPitchModSensitivity[8] = {0.0f,      0.078125f, 0.15625f,  0.2578125f,
                                           0.4296875f, 0.71875f,  1.1953125f, 2.0f};

}  // namespace

void SixOpLfo::Init(float sample_rate) {
  phase_ = 0.0f;
  frequency_ = 0.1f;
  delay_phase_ = 0.0f;
  delay_increment_[0] = delay_increment_[1] = 0.1f;
  value_ = 0.0f;
  random_value_ = 0.0f;
  sample_period_ = 1.0f / sample_rate;
  amp_mod_depth_ = 0.0f;
  pitch_mod_depth_ = 0.0f;
  waveform_ = 0;
  reset_phase_ = 0;
  cycles_ = 0;
}

void SixOpLfo::Set(const Dx7Patch& patch) {
  const int r = patch.lfo.rate;
  // Rate 0 is raised to 1. Rate 99 gives s = 16335 >> 6 = 255 and k = 11 + 5 = 16, so s × k =
  // 4080; rate 35 gives 90 × 11 = 990.
  const int s = r > 0 ? (r * 165) >> 6 : 1;
  const int k = s < 160 ? 11 : 11 + ((s - 160) >> 4);
  frequency_ = kLfoRateUnit * static_cast<float>(s * k) * sample_period_;

  const int d = patch.lfo.delay;
  if (d == 0) {
    // With no delay, the ramp reaches 1 within the first sample.
    delay_increment_[0] = delay_increment_[1] = 100000.0f * sample_period_;
  } else {
    const int x = 99 - d;
    // b is a rounded down to a multiple of 128, and at least 128. Delay 99 gives x = 0, a = 32 and
    // b = 128; delay 1 gives x = 98, a = 18 << 7 = 2304 and b = 2304.
    const int a = (16 + (x & 15)) << (1 + (x >> 4));
    const int b = std::max(a & ~127, 128);
    delay_increment_[0] = static_cast<float>(a) * kLfoRateUnit * sample_period_;
    delay_increment_[1] = static_cast<float>(b) * kLfoRateUnit * sample_period_;
  }

  amp_mod_depth_ = static_cast<float>(patch.lfo.amp_mod_depth) * 0.01f;
  pitch_mod_depth_ = static_cast<float>(patch.lfo.pitch_mod_depth) * 0.01f *
                     kPitchModSensitivity[patch.lfo.pitch_mod_sensitivity & 7];
  waveform_ = std::min<int>(patch.lfo.waveform, 5);
  reset_phase_ = patch.lfo.reset_phase;
}

float SixOpLfo::WaveformValue() const {
  const float p = phase_;
  switch (waveform_) {
    case 0:
      return 2.0f * std::fabs(p - 0.5f);
    case 1:
      return 1.0f - p;
    case 2:
      return p;
    case 3:
      return p < 0.5f ? 0.0f : 1.0f;
    case 4: {
      float q = p + 0.5f;
      if (q >= 1.0f) q -= 1.0f;
      // The sine's phase is shifted by half a cycle, then the value is scaled by one half and
      // offset by one half.
      return 0.5f + 0.5f * PlaitsSine(q);
    }
    default:
      return random_value_;
  }
}

void SixOpLfo::Step(float samples) {
  phase_ += frequency_ * samples;
  if (phase_ >= 1.0f) {
    // floor keeps the phase in 0..1 even when one step crosses several cycles. Sample and hold
    // still draws only one new value per step.
    phase_ -= std::floor(phase_);
    random_value_ = SharedRandomState::GetFloat();
  }
  value_ = WaveformValue();
  delay_phase_ += delay_increment_[delay_phase_ < 0.5f ? 0 : 1] * samples;
  if (delay_phase_ > 1.0f) delay_phase_ = 1.0f;
}

void SixOpLfo::SetTime(float t) {
  const float x = frequency_ * t;
  const float whole = std::floor(x);
  phase_ = x - whole;
  const int32_t cycles = static_cast<int32_t>(whole);
  // A new random value is drawn only when the whole-cycle count changes, so repeated calls within
  // one cycle keep it.
  if (cycles != cycles_) {
    cycles_ = cycles;
    random_value_ = SharedRandomState::GetFloat();
  }
  value_ = WaveformValue();
  delay_phase_ = delay_increment_[0] * t;
  if (delay_phase_ > 0.5f) {
    // The ramp reaches 0.5 after 0.5 / delay_increment_[0] samples, and the remaining time runs at
    // the second slope.
    delay_phase_ = 0.5f + (t - 0.5f / delay_increment_[0]) * delay_increment_[1];
    if (delay_phase_ > 1.0f) delay_phase_ = 1.0f;
  }
}

}  // namespace fent::plaits
