#include "modules/peaks/PeaksFmDrum.h"

#include <algorithm>

#include "core/dsp/SharedRandomState.h"
#include "modules/peaks/PeaksExcitation.h"
#include "modules/peaks/PeaksTables.h"

namespace fent {
namespace {

constexpr uint32_t kPitchEnvelopeIncrement = 4473924;  // runs out in 960 samples

uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
  const uint32_t sum = a + b;
  return sum < a ? 0xFFFFFFFFu : sum;
}

// A falling envelope: full at phase 0, silent at the end.
int32_t Falling(uint32_t phase) { return 65535 - PeaksEnvelopeShapeAt(phase); }

}  // namespace

void PeaksFmDrum::Init() {
  previous_sample_ = 0;
  phase_ = 0;
  fm_envelope_phase_ = 0xFFFFFFFFu;
  amplitude_envelope_phase_ = 0xFFFFFFFFu;
}

void PeaksFmDrum::Process(const uint8_t* gate_flags, int16_t* out, int size) {
  const PeaksTables& tables = GetPeaksTables();
  const uint32_t amplitude_increment = PeaksEnvelopeIncrementAt(amplitude_decay);
  const uint32_t fm_increment = PeaksEnvelopeIncrementAt(fm_decay);
  // Settings and state in locals for the block: the noise generator's and
  // the output's stores cannot then force them to be read back every sample.
  const int32_t base_frequency = frequency;
  const int32_t pitch_amount = pitch_envelope_amount;
  const int32_t fm_depth = fm_amount;
  const int32_t noise_level = noise;
  const int32_t drive = overdrive;
  int16_t previous_sample = previous_sample_;
  uint32_t phase = phase_;
  uint32_t fm_envelope_phase = fm_envelope_phase_;
  uint32_t amplitude_envelope_phase = amplitude_envelope_phase_;
  uint32_t pitch_envelope_phase = pitch_envelope_phase_;
  uint32_t increment = increment_;
  // The oscillator's increment, taken again every fourth sample from the
  // envelopes and the previous output.
  auto retune = [&]() -> uint32_t {
    int32_t pitch = base_frequency;
    pitch += (Falling(pitch_envelope_phase) * pitch_amount) >> 15;
    pitch += static_cast<int32_t>((static_cast<int64_t>(Falling(fm_envelope_phase)) * fm_depth) >> 16);
    pitch += previous_sample >> 6;
    pitch = std::min<int32_t>(static_cast<int16_t>(pitch), 16383);
    int32_t ref = pitch - 14848;
    int shift = 0;
    while (ref < 0) {
      ref += 1536;
      ++shift;
    }
    const uint32_t* t = tables.oscillator_increments;
    const uint32_t a = t[ref >> 4];
    const uint32_t b = t[(ref >> 4) + 1];
    const uint32_t inc = a + (((b - a) * static_cast<uint32_t>(ref & 15)) >> 4);
    return shift < 32 ? inc >> shift : 0u;
  };
  // Once the amplitude envelope has run out (and the last output was 0)
  // every sample is 0 until the next strike: the phases, the pitch and the
  // noise generator still move on so that the next strike sounds the same.
  const bool faded = !PeaksAnyStrike(gate_flags, size) && amplitude_envelope_phase == 0xFFFFFFFFu &&
                     previous_sample == 0 && Falling(0xFFFFFFFFu) == 0 &&
                     (drive == 0 || tables.overdrive_curve[512] == 0);
  if (faded && fm_envelope_phase == 0xFFFFFFFFu && pitch_envelope_phase == 0xFFFFFFFFu) {
    // Every envelope has run out: the pitch holds, so the phase moves on by
    // the old increment until the first retune and by the held one after.
    const int first_retune = (size - 1) % 4;
    const uint32_t held = retune();
    phase += increment * static_cast<uint32_t>(first_retune) +
             held * static_cast<uint32_t>(size - first_retune);
    increment = held;
    if (noise_level != 0) {
      for (int i = 0; i < size; ++i) SharedRandomState::GetWord();
    }
    std::fill(out, out + size, int16_t{0});
  } else if (faded) {
    for (int i = 0; i < size; ++i) {
      fm_envelope_phase = SaturatingAdd(fm_envelope_phase, fm_increment);
      pitch_envelope_phase = SaturatingAdd(pitch_envelope_phase, kPitchEnvelopeIncrement);
      if ((size - 1 - i) % 4 == 0) increment = retune();
      phase += increment;
      if (noise_level != 0) SharedRandomState::GetWord();
      out[i] = 0;
    }
  } else {
    for (int i = 0; i < size; ++i) {
      if (gate_flags[i] & 2) {
        amplitude_envelope_phase = 0;
        phase = (static_cast<uint32_t>(fm_depth) * 16383u) >> 16;
        fm_envelope_phase = fm_increment;
        pitch_envelope_phase = kPitchEnvelopeIncrement;
      } else {
        fm_envelope_phase = SaturatingAdd(fm_envelope_phase, fm_increment);
        pitch_envelope_phase = SaturatingAdd(pitch_envelope_phase, kPitchEnvelopeIncrement);
      }

      if ((size - 1 - i) % 4 == 0) increment = retune();

      phase += increment;
      int32_t s = PeaksSineAt(phase);
      if (noise_level != 0) {
        const int32_t r = static_cast<int32_t>(SharedRandomState::GetWord());
        s = static_cast<int16_t>(((65535 - noise_level) * s + (r >> 16) * noise_level) >> 16);
      }
      amplitude_envelope_phase = SaturatingAdd(amplitude_envelope_phase, amplitude_increment);
      int32_t y = Falling(amplitude_envelope_phase) * s;
      if (drive != 0) {
        const uint32_t uy = static_cast<uint32_t>(y);
        const uint32_t j = (uy >> 22) ^ 512u;
        const int32_t w = static_cast<int32_t>((uy >> 6) & 0xFC00u);
        const int16_t* p = tables.overdrive_curve;
        const int32_t c =
            p[j] + static_cast<int32_t>((static_cast<int64_t>(p[j + 1] - p[j]) * w) >> 16);
        y = (y >> 16) * (65535 - drive) + c * drive;
      }
      previous_sample = static_cast<int16_t>(y >> 16);
      out[i] = previous_sample;
    }
  }
  previous_sample_ = previous_sample;
  phase_ = phase;
  fm_envelope_phase_ = fm_envelope_phase;
  amplitude_envelope_phase_ = amplitude_envelope_phase;
  pitch_envelope_phase_ = pitch_envelope_phase;
  increment_ = increment;
}

}  // namespace fent
