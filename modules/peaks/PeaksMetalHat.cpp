#include "modules/peaks/PeaksMetalHat.h"

#include <algorithm>
#include <type_traits>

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
  while (size > 0) {
    const int n = std::min(size, kChunkFrames);
    ProcessChunk(gate_flags, out, n);
    gate_flags += n;
    out += n;
    size -= n;
  }
}

void PeaksMetalHat::ProcessChunk(const uint8_t* gate_flags, int16_t* out, int size) {
  // Locals for the block, coefficients looked up once (nothing in the loop
  // marks a filter dirty).
  PeaksSvf bandpass = bandpass_;
  PeaksSvf highpass = highpass_;
  bandpass.Refresh();
  highpass.Refresh();
  PeaksExcitation envelope = envelope_;
  uint32_t phase[6];
  for (int k = 0; k < 6; ++k) phase[k] = phase_[k];
  // The six square waves, one sample on.
  auto clang = [&phase]() {
    int32_t sum = 0;
    for (int k = 0; k < 6; ++k) {
      phase[k] += kIncrements[k];
      sum += static_cast<int32_t>(phase[k] >> 31) * 4096;
    }
    return sum;
  };
  // Between strikes, once the high-pass has come to rest, the output holds
  // a constant; the oscillators and the band-pass keep running so that the
  // next strike sounds the same.
  const bool envelope_at_rest =
      !PeaksAnyStrike(gate_flags, size) && envelope.Idle() && highpass.HoldsStill(0);
  auto run = [&](auto may_punch) {
    constexpr bool kMayPunch = decltype(may_punch)::value;
    // The band-passed clang first, for the whole chunk: it does not depend
    // on the strikes, and the two filters' loops taken apart each keep their
    // state in registers.
    int32_t clang_out[kChunkFrames];
    for (int i = 0; i < size; ++i) {
      const int32_t noise = clang();
      bandpass.Step<kMayPunch>(noise);
      const int32_t s = bandpass.bp;
      bandpass.Step<kMayPunch>(noise);
      clang_out[i] = std::min(s + bandpass.bp, 32767);
    }
    if (envelope_at_rest) {
      PeaksSvf probe = highpass;
      int64_t h = probe.Step<kMayPunch>(0);
      h += probe.Step<kMayPunch>(0);
      std::fill(out, out + size, static_cast<int16_t>(std::clamp<int64_t>(2 * h, -32767, 32767)));
      return;
    }
    for (int i = 0; i < size; ++i) {
      if (gate_flags[i] & 2) envelope.Trigger(491520);
      const int64_t e = envelope.Process();
      const int32_t v = static_cast<int32_t>(
          std::clamp<int64_t>(((e >> 4) * std::max(clang_out[i], 0)) >> 14, -32767, 32767));

      int64_t h = highpass.Step<kMayPunch>(v);
      h += highpass.Step<kMayPunch>(v);
      out[i] = static_cast<int16_t>(std::clamp<int64_t>(2 * h, -32767, 32767));
    }
  };
  if (bandpass.punch == 0 && highpass.punch == 0) {
    run(std::false_type{});
  } else {
    run(std::true_type{});
  }
  bandpass_ = bandpass;
  highpass_ = highpass;
  envelope_ = envelope;
  for (int k = 0; k < 6; ++k) phase_[k] = phase[k];
}

}  // namespace fent
