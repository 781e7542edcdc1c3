#include "modules/peaks/PeaksSnareDrum.h"

#include <algorithm>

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
  for (int i = 0; i < size; ++i) {
    if (gate_flags[i] & 2) {
      body1_pulse_a_.Trigger(491520);
      body1_pulse_b_.Trigger(-32768);
      body2_pulse_.Trigger(13107);
      noise_envelope.Trigger(snappy);
    }
    int32_t i1 = body1_pulse_a_.Process() + body1_pulse_b_.Process();
    if (body1_pulse_b_.Counting()) i1 += 2621;
    body1.Refresh();
    body1.Step(i1);

    int32_t i2 = body2_pulse_.Process();
    if (body2_pulse_.Counting()) i2 += 13107;
    body2.Refresh();
    body2.Step(i2);

    const int32_t r = static_cast<int32_t>(SharedRandomState::GetWord());
    noise_filter.Refresh();
    noise_filter.Step(r >> 16);

    const int64_t e = noise_envelope.Process();
    const int64_t s = ((static_cast<int64_t>(gain2) * (body2.bp + (i2 >> 4))) >> 15) +
                      ((static_cast<int64_t>(gain1) * (body1.bp + (i1 >> 4))) >> 15) +
                      ((e * noise_filter.bp) >> 15);
    out[i] = static_cast<int16_t>(std::clamp<int64_t>(s, -32767, 32767));
  }
}

}  // namespace fent
