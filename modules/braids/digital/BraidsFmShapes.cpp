// Sine-based shapes of the digital oscillator: two-operator FM, FM with the
// output fed back into the modulator's phase, FM with the output bending the
// modulator's frequency, and a struck bell of eleven decaying partials.
#include <algorithm>

#include "modules/braids/analog/BraidsIntMath.h"
#include "modules/braids/analog/BraidsPitch.h"
#include "modules/braids/digital/BraidsDigitalCore.h"

namespace fent {

using braids::ClipSym;
using braids::Sine;

// Phase modulation: the carrier advances by phase_increment, the modulator by the halved increment
// for pitch + colour/2 - 6656, and each sample the modulator's sine, scaled by the RampedTimbre
// amount, is added to the carrier's phase.
void BraidsDigitalCore::RenderFm(int16_t* out, int size) {
  braids::FmState& s = state.fm;
  const uint32_t modulator = ComputePhaseIncrement(pitch + (colour >> 1) - 6656) >> 1;
  for (int i = 0; i < size; ++i) {
    const int64_t amount = RampedTimbre(i + 1, size);
    phase += phase_increment;
    s.modulator_phase += modulator;
    // Sine's values fit int16, since they are written straight out, so with amount near 32767 the
    // offset reaches about 32767 x 32767 x 4, close to 2^32 or one whole cycle; the cast wraps
    // negative offsets modulo a cycle.
    const uint32_t offset = static_cast<uint32_t>(amount * Sine(s.modulator_phase) * 4);
    out[i] = static_cast<int16_t>(Sine(phase + offset));
  }
  previous_timbre = timbre;
}

void BraidsDigitalCore::RenderFeedbackFm(int16_t* out, int size) {
  braids::FmState& s = state.fm;
  const int32_t base = pitch + ((colour - 16384) >> 1);
  const uint32_t modulator = ComputePhaseIncrement(base + 1536) >> 1;
  // High modulators get less modulation, or the feedback turns to noise.
  const int64_t attenuation = std::clamp(69631 - 4 * base, 0, 32767);
  int32_t previous = s.previous;
  for (int i = 0; i < size; ++i) {
    const int64_t amount = RampedTimbre(i + 1, size);
    phase += phase_increment;
    s.modulator_phase += modulator;
    // The last output times 16384 moves the modulator's phase by up to about 2^29, an eighth of a
    // cycle; s.previous keeps it so the loop carries on across blocks.
    const int64_t m = Sine(s.modulator_phase + static_cast<uint32_t>(static_cast<int64_t>(previous) * 16384));
    // For base 12000 attenuation is 69631 - 48000 = 21631, about two thirds, and from base 17408
    // up it is 0; at full scale the doubled product nears 2^31, half a cycle.
    const uint32_t offset = static_cast<uint32_t>(((attenuation * amount) >> 15) * 2 * m);
    previous = Sine(phase + offset);
    out[i] = static_cast<int16_t>(previous);
  }
  s.previous = previous;
  previous_timbre = timbre;
}

void BraidsDigitalCore::RenderChaoticFm(int16_t* out, int size) {
  braids::FmState& s = state.fm;
  // The modulator has no steady increment: base, the increment of a note clamped at 16383 divided
  // by 512, is multiplied each sample by a factor read from the output.
  const uint32_t base = ComputePhaseIncrement(std::min(pitch + (colour >> 1) - 6656, 16383)) >> 9;
  for (int i = 0; i < size; ++i) {
    const int64_t amount = RampedTimbre(i + 1, size);
    phase += phase_increment;
    const int64_t m = Sine(s.modulator_phase);
    const int32_t y = Sine(phase + static_cast<uint32_t>(amount * m * 2));
    // The output bends the modulator's frequency by a factor of 65..192/128.
    s.modulator_phase += base * static_cast<uint32_t>(129 + (y >> 9));
    s.previous = y;
    out[i] = static_cast<int16_t>(y);
  }
  previous_timbre = timbre;
}

namespace {

constexpr int kBellPartials = 11;
constexpr int16_t kBellOffsets[kBellPartials] = {-1284, -1283, -184, -183, 385, 1175,
                                                 1536,  2233,  2434, 2934, 3110};
constexpr int32_t kBellAmplitudes[kBellPartials] = {8192,  5488,  8192,  14745, 21872, 13680,
                                                    11960, 10895, 10895, 6144,  10895};
constexpr int32_t kBellDecayBase[kBellPartials] = {65533, 65533, 65533, 65532, 65531, 65531,
                                                   65530, 65529, 65527, 65523, 65519};
constexpr int32_t kBellDecayScale[kBellPartials] = {225, 250, 347, 409, 692, 642,
                                                    898, 1120, 1489, 2221, 2944};

}  // namespace

void BraidsDigitalCore::RenderStruckBell(int16_t* out, int size) {
  braids::BellState& s = state.bell;
  auto retune = [&](int i) {
    // Odd partials are raised and even ones lowered by colour/128, up to 255, so neighbours whose
    // offsets differ by one beat against each other.
    const int32_t detune = (i & 1) ? (colour >> 7) : -(colour >> 7);
    s.increment[i] = ComputePhaseIncrement(std::min(pitch + kBellOffsets[i] + detune, 16383)) << 1;
  };
  if (strike) {
    strike = false;
    for (int i = 0; i < kBellPartials; ++i) {
      s.phase[i] = 0x40000000u;
      s.amplitude[i] = kBellAmplitudes[i];
      retune(i);
    }
  } else {
    // Three partials are retuned per block, round-robin; as 3 and 11 share no factor, any four
    // blocks in a row retune all eleven.
    for (int k = 0; k < 3; ++k) retune((s.next + k) % kBellPartials);
    s.next = (s.next + 3) % kBellPartials;
  }
  // Above 31999 the amplitudes hold. At timbre 0, d = 127 and k = 126, so partial 0 keeps
  // 65312/65536 per block and partial 10 keeps 62621/65536; at 31999 k is 0 and only the base
  // decay is left.
  if (timbre <= 31999) {
    const int32_t d = (32767 - timbre) >> 8;
    const int32_t k = d * d / 128;
    for (int i = 0; i < kBellPartials; ++i) {
      const int64_t factor = kBellDecayBase[i] - ((k * kBellDecayScale[i]) >> 7);
      s.amplitude[i] = static_cast<int32_t>((s.amplitude[i] * factor) >> 16);
    }
  }
  for (int i = 0; i < size; i += 2) {
    int64_t sum = 0;
    for (int p = 0; p < kBellPartials; ++p) {
      s.phase[p] += s.increment[p];
      sum += static_cast<int64_t>(s.amplitude[p]) * Sine(s.phase[p]);
    }
    // The strike amplitudes sum to 122958, so full-scale sines give at most about 122958 x 32767 /
    // 131072, roughly 30740.
    const int32_t y = static_cast<int32_t>(std::clamp<int64_t>(sum >> 17, -32767, 32767));
    braids::WriteHalfRate(out, i, size, s.previous, y);
  }
}

}  // namespace fent
