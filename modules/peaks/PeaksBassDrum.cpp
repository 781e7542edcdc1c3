#include "modules/peaks/PeaksBassDrum.h"

#include <algorithm>

#include "modules/peaks/PeaksExcitation.h"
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
  auto retune = [&](uint16_t pitch) {
    if (pitch != resonator_state.frequency || resonator_state.dirty) {
      resonator_state.frequency = pitch;
      resonator_state.dirty = false;
      resonator_state.f = PeaksReadSvfTable(tables.svf_cutoff, pitch);
      resonator_state.damping = PeaksReadSvfTable(tables.svf_damping, resonator_state.resonance);
    }
  };
  // Between strikes, once both pulses have died away and the attack has
  // passed, the resonator rings on its own at its own pitch: no input, and
  // its coefficients are looked up at most once.
  const bool ringing = !PeaksAnyStrike(gate_flags, size) && pulse_up.Idle() &&
                       pulse_down.Idle() && !attack_timer.Counting();
  if (ringing) {
    retune(static_cast<uint16_t>(base_frequency));
    const int32_t drift = static_cast<int32_t>(
        ((static_cast<int64_t>(resonator_state.bp) - tone_state) * tone_coefficient) >> 15);
    if (attack_timer.Idle() && drift == 0 && resonator_state.HoldsStill(0)) {
      // Come to rest: the output holds until the next strike.
      std::fill(out, out + size, static_cast<int16_t>(std::clamp(tone_state, -32767, 32767)));
    } else {
      for (int i = 0; i < size; ++i) {
        attack_timer.Process();
        resonator_state.Step(0);
        const int64_t target = int64_t{0} - tone_state + resonator_state.bp;
        tone_state += static_cast<int32_t>((target * tone_coefficient) >> 15);
        out[i] = static_cast<int16_t>(std::clamp(tone_state, -32767, 32767));
      }
    }
  } else {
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
      retune(static_cast<uint16_t>(base_frequency + (attack_timer.Counting() ? 2176 : 0)));
      resonator_state.Step(in);

      const int64_t target = static_cast<int64_t>(in >> 4) - tone_state + resonator_state.bp;
      tone_state += static_cast<int32_t>((target * tone_coefficient) >> 15);
      out[i] = static_cast<int16_t>(std::clamp(tone_state, -32767, 32767));
    }
  }
  resonator = resonator_state;
  pulse_up_ = pulse_up;
  pulse_down_ = pulse_down;
  attack_timer_ = attack_timer;
  tone_state_ = tone_state;
}

}  // namespace fent
