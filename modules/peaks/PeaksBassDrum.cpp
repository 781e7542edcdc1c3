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
  // Locals for the block: the output stores cannot then force the state to
  // be read back from memory every sample.
  PeaksSvf resonator_state = resonator;
  PeaksExcitation pulse_up = pulse_up_;
  PeaksExcitation pulse_down = pulse_down_;
  PeaksExcitation attack_timer = attack_timer_;
  int32_t tone_state = tone_state_;
  const int32_t base_frequency = frequency;
  const int32_t tone_coefficient = tone;
  for (int i = 0; i < size; ++i) {
    if (gate_flags[i] & 2) {
      pulse_up.Trigger(275251);
      pulse_down.Trigger(-13763);
      attack_timer.Trigger(18000);
    }
    const bool down_pending = pulse_down.Counting();
    int32_t in = pulse_up.Process() + pulse_down.Process();
    if (down_pending) in += 16384;

    attack_timer.Process();
    const uint16_t pitch =
        static_cast<uint16_t>(base_frequency + (attack_timer.Counting() ? 2176 : 0));
    if (pitch != resonator_state.frequency || resonator_state.dirty) {
      resonator_state.frequency = pitch;
      resonator_state.dirty = false;
      resonator_state.f = PeaksReadSvfTable(tables.svf_cutoff, pitch);
      resonator_state.damping = PeaksReadSvfTable(tables.svf_damping, resonator_state.resonance);
    }
    resonator_state.Step(in);

    const int64_t target = static_cast<int64_t>(in >> 4) - tone_state + resonator_state.bp;
    tone_state += static_cast<int32_t>((target * tone_coefficient) >> 15);
    out[i] = static_cast<int16_t>(std::clamp(tone_state, -32767, 32767));
  }
  resonator = resonator_state;
  pulse_up_ = pulse_up;
  pulse_down_ = pulse_down;
  attack_timer_ = attack_timer;
  tone_state_ = tone_state;
}

}  // namespace fent
