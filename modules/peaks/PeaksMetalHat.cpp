#include "modules/peaks/PeaksMetalHat.h"

#include <algorithm>

namespace fent {
namespace {

// Square waves of 540, 800, 414, 607, 740 and 1050 Hz: floor(f * 2^32 / 48000).
constexpr uint32_t kIncrements[6] = {48318382, 71582788, 37044092,
                                     54313440, 66214079, 93952409};

}  // namespace

void PeaksMetalHat::Init() {
  bandpass_.Init(13440, 24000);
  highpass_.Init(14080, 0);
  envelope_.Init(0, 4093);
  // The oscillator phases run on from wherever they are.
}

void PeaksMetalHat::Process(const uint8_t* gate_flags, int16_t* out, int size) {
  if (size <= 0) return;
  // Locals for the block, coefficients looked up once (nothing in the loop
  // marks a filter dirty).
  PeaksSvf bandpass = bandpass_;
  PeaksSvf highpass = highpass_;
  bandpass.Refresh();
  highpass.Refresh();
  PeaksExcitation envelope = envelope_;
  uint32_t phase[6];
  for (int k = 0; k < 6; ++k) phase[k] = phase_[k];
  for (int i = 0; i < size; ++i) {
    if (gate_flags[i] & 2) envelope.Trigger(491520);

    int32_t noise = 0;
    for (int k = 0; k < 6; ++k) {
      phase[k] += kIncrements[k];
      noise += static_cast<int32_t>(phase[k] >> 31) * 4096;
    }
    bandpass.Step(noise);
    int32_t s = bandpass.bp;
    bandpass.Step(noise);
    s = std::min(s + bandpass.bp, 32767);

    const int64_t e = envelope.Process();
    const int32_t v = static_cast<int32_t>(
        std::clamp<int64_t>(((e >> 4) * std::max(s, 0)) >> 14, -32767, 32767));

    int64_t h = highpass.Step(v);
    h += highpass.Step(v);
    out[i] = static_cast<int16_t>(std::clamp<int64_t>(2 * h, -32767, 32767));
  }
  bandpass_ = bandpass;
  highpass_ = highpass;
  envelope_ = envelope;
  for (int k = 0; k < 6; ++k) phase_[k] = phase[k];
}

}  // namespace fent
