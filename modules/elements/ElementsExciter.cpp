/*
 * Renders one block of excitation for the selected model and sets a damping amount for the
 * resonator alongside it. Process clears damping_, then dispatches on model_. The two
 * sample-reading models return their output as it is, while the others go through a low-pass
 * state-variable filter whose cutoff follows timbre. Several fields (damping_state_, sign_or_gap_,
 * play_position_) are shared between models and are not reset by set_model, so a model change
 * mid-note inherits their values. Every random draw comes from SharedRandomState, so the sequence
 * depends on the order of all callers.
 */
#include "modules/elements/ElementsExciter.h"

#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/elements/ElementsSamples.h"
#include "modules/elements/ElementsTables.h"
#include "modules/rings/RingsDsp.h"

namespace fent::elements {
namespace {

constexpr float kInv32 = 1.0f / 4294967296.0f;

// Maps [0, 1] onto 0..256, e.g. 0.5 gives 128. Zero, negative values and NaN fall to 0, and 1 or
// more gives kTableSize, so each table must hold that index.
inline int TableIndex(float x) {
  if (!(x > 0.0f)) return 0;
  if (x >= 1.0f) return kTableSize;
  return static_cast<int>(x * 256.0f);
}

}  // namespace

void ElementsExciter::Init() {
  *this = ElementsExciter{};
}

float ElementsExciter::ImpulseGain(float timbre) { return ImpulseGainTable()[TableIndex(timbre)]; }

void ElementsExciter::Process(uint8_t flags, float* out, int size) {
  // Cleared each block, so models that never set it report no damping.
  damping_ = 0.0f;
  switch (model_) {
    case kExciterGranularSample:
      ProcessGranularSample(flags, out, size);
      // Returning here skips Filter: sampled material is played unfiltered.
      return;
    case kExciterSamplePlayer:
      ProcessSamplePlayer(flags, out, size);
      return;
    case kExciterMallet:
      ProcessMallet(flags, out, size);
      break;
    case kExciterPlectrum:
      ProcessPlectrum(flags, out, size);
      break;
    case kExciterParticles:
      ProcessParticles(flags, out, size);
      break;
    case kExciterFlow:
      ProcessFlow(flags, out, size);
      break;
    default:
      ProcessNoise(flags, out, size);
      break;
  }
  Filter(out, size);
}

void ElementsExciter::Filter(float* out, int size) {
  const float g = ExciterFilterGTable()[TableIndex(timbre)];
  // Only the noise model takes its resonance from parameter; the others use a fixed 2.0.
  const float r = model_ == kExciterNoise ? ExciterFilterRTable()[TableIndex(parameter)] : 2.0f;
  // A local copy keeps the filter's state in registers: stores to out
  // could otherwise alias it.
  rings::RingsSvf filter = filter_;
  filter.Set(g, r);
  filter.LowPassBlock(out, size);
  filter_ = filter;
}

void ElementsExciter::ProcessGranularSample(uint8_t, float* out, int size) {
  const int16_t* breath = BreathSample();
  const float t = rings::Clamp(timbre, 0.0f, 1.0f);
  // 15.17 fixed point: timbre 0 gives 2^-5 of a sample per step (4096), timbre 1 gives +12
  // semitones, two samples per step (262144).
  const uint32_t increment =
      static_cast<uint32_t>(SemitonesToRatio(72.0f * t - 60.0f) * 131072.0f);
  // Signature picks the start offset; clamped at 0.875, it is at most 7168 samples.
  const uint32_t base = static_cast<uint32_t>(rings::Clamp(signature, 0.0f, 0.875f) * 8192.0f);
  const uint32_t restart = static_cast<uint32_t>(rings::Clamp(parameter, 0.0f, 1.0f) * 32767.0f) << 17;
  uint32_t position = play_position_;
  for (int i = 0; i < size; ++i) {
    const uint32_t whole = position >> 17;  // at most 32767
    const float frac = static_cast<float>(position & 0x1FFFF) * (1.0f / 131072.0f);
    const float a = breath[base + whole];
    const float b = breath[base + whole + 1];
    out[i] = (a + (b - a) * frac) * (1.0f / 32768.0f);
    // The grain jumps back to the restart point with a chance of about 1% per sample (42949672 /
    // 2^32).
    if (SharedRandomState::GetWord() < 42949672u) {
      position = restart;
    } else {
      position += increment;
    }
  }
  play_position_ = position;
}

void ElementsExciter::ProcessSamplePlayer(uint8_t flags, float* out, int size) {
  if (flags & kGateRising) {
    play_position_ = 0;
    sample_waiting_ = false;
  }
  if (sample_waiting_) {
    for (int i = 0; i < size; ++i) out[i] = 0.0f;
    return;
  }
  const int16_t* samples = PercussionSample();
  const float t = rings::Clamp(timbre, 0.0f, 1.0f);
  // 16.16 fixed point, from -29 semitones at timbre 0 to +43 at timbre 1.
  const uint32_t increment = static_cast<uint32_t>(SemitonesToRatio(72.0f * t - 29.0f) * 65536.0f);
  // Parameter 0.3 gives y = 5.6: sound 5 blended 0.6 toward sound 6. Parameter 0 gives y = 8,
  // clamped below to sound 7 at full blend.
  const float y = 8.0f - 8.0f * rings::Clamp(parameter, 0.0f, 1.0f);
  int sound = static_cast<int>(y);
  float blend = y - static_cast<float>(sound);
  if (sound >= 8) {
    sound = 7;
    blend = 1.0f;
  }
  const int64_t start_a = kPercussionStart[sound];
  const int64_t length_a = kPercussionStart[sound + 1] - start_a;
  const int64_t start_b = kPercussionStart[sound + 1];
  const int64_t length_b = kPercussionStart[sound + 2] - start_b;
  uint32_t position = play_position_;
  for (int i = 0; i < size; ++i) {
    const int64_t whole = position >> 16;
    const float frac = static_cast<float>(position & 0xFFFF) * (1.0f / 65536.0f);
    float a = 0.0f, b = 0.0f;
    // Each sound falls silent once the next read would pass its own end.
    if (whole < length_a - 1) {
      const float x0 = samples[start_a + whole];
      const float x1 = samples[start_a + whole + 1];
      a = x0 + (x1 - x0) * frac;
    }
    if (whole < length_b - 1) {
      const float x0 = samples[start_b + whole];
      const float x1 = samples[start_b + whole + 1];
      b = x0 + (x1 - x0) * frac;
    }
    out[i] = (a + (b - a) * blend) * (1.0f / 65536.0f);
    // Position stops advancing once both sounds have ended, so the output holds at silence.
    if (whole < length_a - 1 || whole < length_b - 1) position += increment;
  }
  play_position_ = position;
  if (flags & kGateRising) damping_state_ = 0.0f;
  // While the gate is low, damping_state_ closes 5% of its gap to 1 each block.
  if (!(flags & kGateHigh)) damping_state_ = damping_state_ * 0.95f + 0.05f;
  // Damping only starts above parameter 0.8, rising linearly to full strength at 1.
  damping_ = (parameter >= 0.8f ? 5.0f * parameter - 4.0f : 0.0f) * damping_state_;
}

void ElementsExciter::ProcessMallet(uint8_t flags, float* out, int size) {
  for (int i = 0; i < size; ++i) out[i] = 0.0f;
  if (flags & kGateRising) {
    // One impulse, on the first sample of the block where the gate rises.
    out[0] = ImpulseGain(timbre);
    damping_state_ = 0.0f;
  }
  if (!(flags & kGateHigh)) damping_state_ = damping_state_ * 0.95f + 0.05f;
  damping_ = (1.0f - parameter) * damping_state_;
}

void ElementsExciter::ProcessPlectrum(uint8_t flags, float* out, int size) {
  const float amplitude = ImpulseGain(timbre);
  float pre_impulse = 0.0f;
  if (flags & kGateRising) {
    const float p = rings::Clamp(parameter, 0.0f, 1.0f);
    // Delay before the pluck: 64 samples at parameter 0, up to 4160 at 1.
    plectrum_countdown_ = static_cast<int>(p * p * 4096.0f) + 64;
    pre_impulse = (-0.2f * signature - 0.05f) * amplitude;
  }
  for (int i = 0; i < size; ++i) {
    float s = 0.0f;
    if (plectrum_countdown_ > 0) {
      --plectrum_countdown_;
      // The pre-impulse lands on the first sample of the gate-rising block, and the main impulse
      // lands when the countdown reaches zero.
      s = plectrum_countdown_ == 0 ? amplitude : (i == 0 ? pre_impulse : 0.0f);
      damping_state_ = damping_state_ * 0.997f + 0.003f;
    } else {
      // Once plucked, the damping falls away by 10% per sample.
      damping_state_ *= 0.9f;
    }
    out[i] = s;
  }
  damping_ = 0.5f * damping_state_;
}

void ElementsExciter::ProcessParticles(uint8_t flags, float* out, int size) {
  if (flags & kGateRising) {
    particle_countdown_ = 0;
    particle_amplitude_ = 1.0f;
    const float u = static_cast<float>(SharedRandomState::GetWord()) * kInv32;
    // Starting gap factor lies between 0.4 and 1.0.
    sign_or_gap_ = 1.0f - 0.6f * u * u;
  }
  const float gain = ImpulseGain(timbre);
  const float q = 1.0f - rings::Clamp(parameter, 0.0f, 1.0f);
  for (int i = 0; i < size; ++i) {
    out[i] = 0.0f;
    if (!(flags & kGateHigh)) continue;
    if (particle_countdown_ <= 0) {
      const float u1 = static_cast<float>(SharedRandomState::GetWord()) * kInv32;
      const uint32_t u2 = SharedRandomState::GetWord();
      const float e = 1.05f + 0.5f * u1 * u1;
      // About 30% of particles lengthen the gap; of the rest, about 30% shorten it.
      if (u2 > 0xB3333300u) {
        sign_or_gap_ *= e;
        if (sign_or_gap_ > particle_amplitude_ + 0.25f) sign_or_gap_ = particle_amplitude_ + 0.25f;
      } else if (SharedRandomState::GetWord() < 1288490240u) {
        sign_or_gap_ /= e;
        // The floor keeps at least 96 samples between particles (0.02 × 4800).
        if (sign_or_gap_ < 0.02f) sign_or_gap_ = 0.02f;
      }
      const float fade = 1.0f - particle_amplitude_;
      out[i] = sign_or_gap_ * gain * (1.0f - fade * fade);
      // Parameter 1 gives q = 0 and no decay; parameter 0 halves the amplitude per particle.
      particle_amplitude_ *= 1.0f - 0.5f * q * q;
      particle_countdown_ = static_cast<int>(sign_or_gap_ * 4800.0f);
    } else {
      --particle_countdown_;
    }
  }
}

void ElementsExciter::ProcessFlow(uint8_t flags, float* out, int size) {
  // Here sign_or_gap_ is a ±0.5 level whose sign flips at random.
  if (flags & kGateRising) sign_or_gap_ = 0.5f;
  const float p = rings::Clamp(parameter, 0.0f, 1.0f);
  const float b = p * p * p * p;
  // Chance of a flip per sample, from 0.0001 at parameter 0 to 0.1251 at 1.
  const float chance = b * 0.125f + 0.0001f;
  for (int i = 0; i < size; ++i) {
    const float u = static_cast<float>(SharedRandomState::GetWord()) * kInv32;
    if (chance > u) sign_or_gap_ = -sign_or_gap_;
    // At b = 1 this is plain noise u - 0.5; at small b it stays near the square level.
    out[i] = sign_or_gap_ + (u - 0.5f - sign_or_gap_) * b;
  }
}

void ElementsExciter::ProcessNoise(uint8_t, float* out, int size) {
  for (int i = 0; i < size; ++i) {
    out[i] = static_cast<float>(SharedRandomState::GetWord()) * kInv32 - 0.5f;
  }
}

}  // namespace fent::elements
