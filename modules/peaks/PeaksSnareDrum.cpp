#include "modules/peaks/PeaksSnareDrum.h"

#include <algorithm>
#include <type_traits>

#include "core/dsp/SharedRandomState.h"

namespace fent {

void PeaksSnareDrum::Init() {
  body1_pulse_a_.Init(0, 1536);
  body1_pulse_b_.Init(48, 3072);
  body2_pulse_.Init(48, 1200);
  noise_envelope.Init(0, 4094);
  body1.Init(6656, 30024);
  body2.Init(8192, 27524);
  noise_filter.Init(12800, 2000);
  gain1 = 22000;
  gain2 = 22000;
  snappy = 16896;
}

void PeaksSnareDrum::Process(const uint8_t* gate_flags, int16_t* out, int size) {
  if (size <= 0) return;
  // Locals for the block: the noise generator's and the output's stores
  // cannot then force the state to be read back from memory every sample.
  // Nothing in the loop marks a filter dirty, so their coefficients are
  // looked up once before it.
  PeaksSvf b1 = body1;
  PeaksSvf b2 = body2;
  PeaksSvf noise = noise_filter;
  b1.Refresh();
  b2.Refresh();
  noise.Refresh();
  PeaksExcitation pulse_a = body1_pulse_a_;
  PeaksExcitation pulse_b = body1_pulse_b_;
  PeaksExcitation pulse2 = body2_pulse_;
  PeaksExcitation envelope = noise_envelope;
  const int64_t g1 = gain1;
  const int64_t g2 = gain2;
  const int32_t strike = snappy;
  // Between strikes, once both bodies have come to rest, they add a constant
  // and the snares are closed: only the noise filter moves, and it keeps
  // running so that the next strike sounds the same.
  // Before that, once the pulses have died away, the bodies ring on with no
  // input.
  const bool ringing =
      !PeaksAnyStrike(gate_flags, size) && pulse_a.Idle() && pulse_b.Idle() && pulse2.Idle();
  const bool bodies_at_rest =
      ringing && envelope.Idle() && b1.HoldsStill(0) && b2.HoldsStill(0);
  auto run = [&](auto may_punch) {
    constexpr bool kMayPunch = decltype(may_punch)::value;
    if (bodies_at_rest) {
      const int64_t s = ((g2 * b2.bp) >> 15) + ((g1 * b1.bp) >> 15);
      const int16_t rest = static_cast<int16_t>(std::clamp<int64_t>(s, -32767, 32767));
      for (int i = 0; i < size; ++i) {
        const int32_t r = static_cast<int32_t>(SharedRandomState::GetWord());
        noise.Step<kMayPunch>(r >> 16);
        out[i] = rest;
      }
      return;
    }
    if (ringing) {
      for (int i = 0; i < size; ++i) {
        b1.Step<kMayPunch>(0);
        b2.Step<kMayPunch>(0);
        const int32_t r = static_cast<int32_t>(SharedRandomState::GetWord());
        noise.Step<kMayPunch>(r >> 16);
        const int64_t e = envelope.Process();
        const int64_t s = ((g2 * b2.bp) >> 15) + ((g1 * b1.bp) >> 15) + ((e * noise.bp) >> 15);
        out[i] = static_cast<int16_t>(std::clamp<int64_t>(s, -32767, 32767));
      }
      return;
    }
    for (int i = 0; i < size; ++i) {
      if (gate_flags[i] & 2) {
        pulse_a.Trigger(491520);
        pulse_b.Trigger(-32768);
        pulse2.Trigger(13107);
        envelope.Trigger(strike);
      }
      int32_t i1 = pulse_a.Process() + pulse_b.Process();
      if (pulse_b.Counting()) i1 += 2621;
      b1.Step<kMayPunch>(i1);

      int32_t i2 = pulse2.Process();
      if (pulse2.Counting()) i2 += 13107;
      b2.Step<kMayPunch>(i2);

      const int32_t r = static_cast<int32_t>(SharedRandomState::GetWord());
      noise.Step<kMayPunch>(r >> 16);

      const int64_t e = envelope.Process();
      const int64_t s = ((g2 * (b2.bp + (i2 >> 4))) >> 15) + ((g1 * (b1.bp + (i1 >> 4))) >> 15) +
                        ((e * noise.bp) >> 15);
      out[i] = static_cast<int16_t>(std::clamp<int64_t>(s, -32767, 32767));
    }
  };
  if (b1.punch == 0 && b2.punch == 0 && noise.punch == 0) {
    run(std::false_type{});
  } else {
    run(std::true_type{});
  }
  body1 = b1;
  body2 = b2;
  noise_filter = noise;
  body1_pulse_a_ = pulse_a;
  body1_pulse_b_ = pulse_b;
  body2_pulse_ = pulse2;
  noise_envelope = envelope;
}

}  // namespace fent
