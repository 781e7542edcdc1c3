#include "modules/peaks/PeaksBassDrum.h"

#include <algorithm>

#include "modules/peaks/PeaksTables.h"

namespace fent {

void PeaksBassDrum::Init() {
  pulse_up_.Init(0, 3340);
  pulse_down_.Init(48, 3072);
  attack_timer_.Init(192, 4093);
  resonator.Init(4224, 30593);
  resonator.punch = 255;
  frequency = 3968;
  tone = 12800;
  tone_state_ = 0;
}

void PeaksBassDrum::Process(const uint8_t* gate_flags, int16_t* out, int size) {
  const PeaksTables& tables = GetPeaksTables();
  for (int i = 0; i < size; ++i) {
    if (gate_flags[i] & 2) {
      pulse_up_.Trigger(275251);
      pulse_down_.Trigger(-13763);
      attack_timer_.Trigger(18000);
    }
    const bool down_pending = pulse_down_.Counting();
    int32_t in = pulse_up_.Process() + pulse_down_.Process();
    if (down_pending) in += 16384;

    attack_timer_.Process();
    const uint16_t pitch =
        static_cast<uint16_t>(frequency + (attack_timer_.Counting() ? 2176 : 0));
    if (pitch != resonator.frequency || resonator.dirty) {
      resonator.frequency = pitch;
      resonator.dirty = false;
      resonator.f = PeaksReadSvfTable(tables.svf_cutoff, pitch);
      resonator.damping = PeaksReadSvfTable(tables.svf_damping, resonator.resonance);
    }
    resonator.Step(in);

    const int64_t target = static_cast<int64_t>(in >> 4) - tone_state_ + resonator.bp;
    tone_state_ += static_cast<int32_t>((target * tone) >> 15);
    out[i] = static_cast<int16_t>(std::clamp(tone_state_, -32767, 32767));
  }
}

}  // namespace fent
