// Framework of the digital oscillator, and its oscillator-like shapes: RING,
// SAW SWARM, the comb filter of SAW COMB, TOY and DIGI MOD.
#include "modules/braids/digital/BraidsDigitalCore.h"

#include <algorithm>
#include <cstring>

#include "core/dsp/Float4.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/braids/analog/BraidsIntMath.h"
#include "modules/braids/analog/BraidsPitch.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent {

using braids::ClipSym;
using braids::Sine;

// Puts the object back to the start of a note on a freshly chosen shape. Phase, delay and every
// shape's state go to zero, and init and strike are raised so the shape redoes its setup and its
// trigger on the next Render. previous_shape is copied from shape so that Render does not reset a
// second time.
void BraidsDigitalCore::Init() {
  phase = 0;
  phase_increment = 1;
  delay = 0;
  previous_timbre = 0;
  ClearState();
  init = true;
  strike = true;
  previous_shape = shape;
}

// Zeroes the whole union at once, whichever member is live. This includes the comb's 8192-sample
// line, so a new shape never reads the bytes another shape left behind.
void BraidsDigitalCore::ClearState() { std::memset(&state, 0, sizeof(state)); }

// Linear ramp from previous_timbre to timbre, with k running 1..size. For example, previous 0,
// timbre 32000 and size 32 give a step of 32767/32 = 1023, and at k = 32 the result is 32736 *
// 32000 >> 15 = 31968. The truncated step stops just short of timbre.
int32_t BraidsDigitalCore::RampedTimbre(int k, int size) const {
  return previous_timbre + ((k * (32767 / size) * (timbre - previous_timbre)) >> 15);
}

// A size below 1 returns without writing, and a shape outside 0..kDigitalShapeCount-1 is rendered
// as RING.
void BraidsDigitalCore::Render(const uint8_t*, int16_t* out, int size) {
  if (size < 1) return;
  if (shape < 0 || shape >= kDigitalShapeCount) shape = 0;
  // colour is overwritten in the object itself, with its top 8 bits as the table index and its low
  // 8 bits as the fraction. It therefore holds the mapped value after Render, so the caller has to
  // store COLOR again before every call.
  if (shape == kDigitalFm || shape == kDigitalFeedbackFm || shape == kDigitalChaoticFm) {
    // The FM shapes read COLOR as a modulator position that rests on
    // musical ratios.
    colour = static_cast<int16_t>(
        braids::InterpolateIndex(BraidsFmRatios, colour >> 8, colour & 255, 8));
  }
  // The union is shared, so a change of shape must clear it and raise init and strike before the
  // new shape reads its state.
  if (shape != previous_shape) {
    phase = 0;
    ClearState();
    init = true;
    strike = true;
    previous_shape = shape;
  }
  // Both values are derived from the unclamped pitch. The clamp to 0..17920 below applies only to
  // the shapes that read pitch directly, for instance as a table index.
  phase_increment = ComputePhaseIncrement(pitch);
  delay = ComputeDelay(pitch);
  pitch = static_cast<int16_t>(std::clamp<int32_t>(pitch, 0, 17920));
  // default is reached only by kDigitalDigiMod, since shape was brought into range above.
  switch (shape) {
    case kDigitalRing: RenderRing(out, size); break;
    case kDigitalSawSwarm: RenderSawSwarm(out, size); break;
    case kDigitalComb: RenderComb(out, size); break;
    case kDigitalToy: RenderToy(out, size); break;
    case kDigitalZeroLpf:
    case kDigitalZeroPkf:
    case kDigitalZeroBpf:
    case kDigitalZeroHpf: RenderZero(out, size); break;
    case kDigitalVosim: RenderVosim(out, size); break;
    case kDigitalVowel: RenderVowel(out, size); break;
    case kDigitalVowelFof: RenderVowelFof(out, size); break;
    case kDigitalHarmonics: RenderHarmonics(out, size); break;
    case kDigitalFm: RenderFm(out, size); break;
    case kDigitalFeedbackFm: RenderFeedbackFm(out, size); break;
    case kDigitalChaoticFm: RenderChaoticFm(out, size); break;
    case kDigitalPlucked: RenderPlucked(out, size); break;
    case kDigitalBowed: RenderBowed(out, size); break;
    case kDigitalBlown: RenderBlown(out, size); break;
    case kDigitalFluted: RenderFluted(out, size); break;
    case kDigitalStruckBell: RenderStruckBell(out, size); break;
    case kDigitalStruckDrum: RenderStruckDrum(out, size); break;
    case kDigitalKick: RenderKick(out, size); break;
    case kDigitalCymbal: RenderCymbal(out, size); break;
    case kDigitalSnare: RenderSnare(out, size); break;
    case kDigitalWavetables: RenderWavetables(out, size); break;
    case kDigitalWaveMap: RenderWaveMap(out, size); break;
    case kDigitalWaveLine: RenderWaveLine(out, size); break;
    case kDigitalWavePara: RenderWavePara(out, size); break;
    case kDigitalFilteredNoise: RenderFilteredNoise(out, size); break;
    case kDigitalTwinPeaks: RenderTwinPeaks(out, size); break;
    case kDigitalClockedNoise: RenderClockedNoise(out, size); break;
    case kDigitalGranular: RenderGranular(out, size); break;
    case kDigitalParticles: RenderParticles(out, size); break;
    default: RenderDigiMod(out, size); break;
  }
}

// The carrier runs at pitch and is read a quarter turn ahead, as a cosine. The other two sines sit
// at pitch + timbre/4 - 4096 and pitch + colour/4 - 4096: for example, timbre 16384 gives the
// carrier's own pitch and timbre 0 gives 32 semitones below it.
void BraidsDigitalCore::RenderRing(int16_t* out, int size) {
  braids::RingState& s = state.ring;
  const uint32_t inc2 = ComputePhaseIncrement(pitch + (timbre >> 2) - 4096);
  const uint32_t inc3 = ComputePhaseIncrement(pitch + (colour >> 2) - 4096);
  for (int i = 0; i < size; ++i) {
    phase += phase_increment;
    s.phase[0] += inc2;
    s.phase[1] += inc3;
    const int32_t s1 = Sine(phase + (1u << 30));
    const int32_t s2 = Sine(s.phase[0]);
    const int32_t s3 = Sine(s.phase[1]);
    // The product is taken as unsigned. XOR 0x80 on its top byte turns the two's-complement value
    // into a saturation-table index centred on 128.
    const uint32_t p = static_cast<uint32_t>(s3 * ((s1 * s2) >> 16));
    out[i] = static_cast<int16_t>(
        braids::InterpolateIndex(BraidsSaturation, static_cast<int32_t>((p >> 24) ^ 0x80),
                                 static_cast<int32_t>((p >> 16) & 255), 8));
  }
}

// Seven saws are spread symmetrically around pitch at offsets k * spread / 65536 pitch units, k =
// -3..3. timbre 0 gives a spread of 1024^2 >> 9 = 2048, which is 1/32 unit per step. timbre 32767
// gives about 34 units per step, so about 0.8 semitone at k = 3.
void BraidsDigitalCore::RenderSawSwarm(int16_t* out, int size) {
  braids::SwarmState& s = state.swarm;
  if (pitch != swarm_pitch_ || timbre != swarm_timbre_) {
    swarm_pitch_ = pitch;
    swarm_timbre_ = timbre;
    const int32_t spread =
        static_cast<int32_t>((static_cast<int64_t>(timbre + 1024) * (timbre + 1024)) >> 9);
    for (int k = -3; k <= 3; ++k) {
      const int64_t offset = static_cast<int64_t>(k) * spread;
      const int32_t whole = static_cast<int32_t>(offset >> 16);
      const int64_t fraction = offset & 65535;
      const int64_t a = ComputePhaseIncrement(pitch + whole);
      const int64_t b = ComputePhaseIncrement(pitch + whole + 1);
      swarm_increments_[k + 3] = static_cast<uint32_t>(a + (((b - a) * fraction) >> 16));
    }
  }
  // Only the six extra saws get random phases on a strike; the main phase keeps running.
  if (strike) {
    strike = false;
    for (uint32_t& p : s.phase) p = SharedRandomState::GetWord();
  }
  // The two pieces meet at colour 10922, where the offset is 0. colour 0 gives (-262128) >> 5 =
  // -8192 and colour 32767 gives 8191, so the cutoff moves twice as fast below 10922.
  const int32_t o = colour < 10922 ? (24 * colour - 262128) >> 5 : (12 * colour - 131064) >> 5;
  const int32_t c = std::clamp(pitch + o, 0, 32767);
  const int64_t f = braids::InterpolateIndex(BraidsSvfFrequency, c >> 7, c & 127, 7);
  // The seven saws side by side in two vectors of four lanes (the eighth
  // lane stays at 0): their phases advance and sum in a few instructions.
  const uint32_t* inc = swarm_increments_;
  Uint4 low = {phase, s.phase[0], s.phase[1], s.phase[2]};
  Uint4 high = {s.phase[3], s.phase[4], s.phase[5], 0};
  const Uint4 low_step = {inc[0], inc[1], inc[2], inc[3]};
  const Uint4 high_step = {inc[4], inc[5], inc[6], 0};
  int32_t lp = s.lp, bp = s.bp;
  for (int i = 0; i < size; ++i) {
    low += low_step;
    high += high_step;
    // Each lane contributes 0..8191. The two shuffles add the lanes crosswise so that lane 0 ends
    // up holding the sum of all eight lanes.
    Uint4 saws = (low >> 19) + (high >> 19);  // each at most 8191
    saws += __builtin_shuffle(saws, Uint4{2, 3, 0, 1});
    saws += __builtin_shuffle(saws, Uint4{1, 0, 3, 2});
    const int32_t sum = static_cast<int32_t>(saws[0]);
    // 28672 is 7 x 4096, the middle of seven saws, so a centred sum lands on index 128.
    const int32_t stack = braids::InterpolateIndex(BraidsSaturation, ((sum - 28672) >> 8) + 128, sum & 255, 8);
    lp = ClipSym(static_cast<int32_t>(lp + ((bp * f) >> 15)));
    // Subtracting about 2 x bp is a damping of nearly 2, so the filter is barely resonant; hp is
    // what is played.
    const int32_t hp = stack - (lp + static_cast<int32_t>((static_cast<int64_t>(bp) * 65534) >> 15));
    bp = ClipSym(static_cast<int32_t>(bp + ((hp * f) >> 15)));
    out[i] = static_cast<int16_t>(ClipSym(hp));
  }
  // The advanced lanes are written back so the saws continue in the next block; the eighth lane is
  // dropped.
  phase = low[0];
  s.phase[0] = low[1];
  s.phase[1] = low[2];
  s.phase[2] = low[3];
  s.phase[3] = high[0];
  s.phase[4] = high[1];
  s.phase[5] = high[2];
  s.lp = lp;
  s.bp = bp;
}

// tuning moves 1/16 of the way toward pitch + timbre/2 - 8192 on each block. The delay is capped
// at 1 << 29, so whole stays at 8192 or less; after the 8191 mask that still falls inside the
// line.
void BraidsDigitalCore::RenderComb(int16_t* out, int size) {
  braids::CombState& s = state.comb;
  s.tuning = (pitch + (timbre >> 1) - 8192 + 15 * s.tuning) >> 4;
  const uint32_t d = std::min<uint32_t>(ComputeDelay(s.tuning), 1u << 29);
  const int32_t whole = static_cast<int32_t>(d >> 16);
  // Bits 1..15 of the 16-bit fraction, so that the interpolation below can shift by 15.
  const int32_t fraction = static_cast<int32_t>((d >> 1) & 32767);
  const int32_t r = braids::InterpolateIndex(BraidsSaturation, colour >> 7, colour & 127, 7);
  int32_t w_index = s.write;
  for (int i = 0; i < size; ++i) {
    const int32_t x = out[i];
    const int32_t a = s.line[(w_index - whole) & 8191];
    const int32_t b = s.line[(w_index - whole - 1) & 8191];
    const int32_t w = a + (((b - a) * fraction) >> 15);
    // The line stores half the input plus the feedback, while the output is half the input plus
    // the full delayed tap.
    s.line[w_index] = static_cast<int16_t>(ClipSym((x >> 1) + ((r * w) >> 15)));
    out[i] = static_cast<int16_t>(ClipSym((x + 2 * w) >> 1));
    w_index = (w_index + 1) & 8191;
  }
  s.write = w_index;
}

void BraidsDigitalCore::RenderToy(int16_t* out, int size) {
  braids::ToyState& s = state.toy;
  // Each sample is made of four substeps at a quarter of the increment. The held byte is refreshed
  // every hold substeps: 512 at timbre 0, and 1 at timbre 32767.
  const uint32_t quarter = phase_increment >> 2;
  const int32_t hold = 512 - (timbre >> 6);
  const int32_t c8 = colour >> 8;
  static constexpr int32_t kWeights[4] = {10530, 14751, 16384, 14751};
  for (int i = 0; i < size; ++i) {
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k) {
      phase += quarter;
      if (++s.counter >= hold) {
        s.counter = 0;
        s.held = static_cast<uint8_t>((colour >> 9) + (((c8 << 1) ^ static_cast<int32_t>(phase >> 24)) & ~c8));
      }
      sum += s.held * kWeights[k];
    }
    // The weights sum to 56416. A held value of 128 gives 128 * 56416 >> 8 = 28208, so the
    // subtraction puts mid-scale at 0.
    out[i] = static_cast<int16_t>((sum >> 8) - 28208);
  }
}

// Two bits of byte select one of four signed I/Q pairs for a cosine and a sine at pitch. Each
// symbol moves to the next pair of bits, so one byte covers four symbols. Symbols run at pitch +
// (timbre+1)/8 - 5632, which is 44 semitones below at timbre 0.
void BraidsDigitalCore::RenderDigiMod(int16_t* out, int size) {
  braids::DigiModState& s = state.digi;
  if (strike) {
    strike = false;
    s.counter = 0;
  }
  const uint32_t symbol_increment = ComputePhaseIncrement(pitch + ((timbre + 1) >> 3) - 5632);
  static constexpr int32_t kI[4] = {23100, -23100, -23100, 23100};
  static constexpr int32_t kQ[4] = {23100, 23100, -23100, -23100};
  for (int i = 0; i < size; ++i) {
    s.symbol_phase += symbol_increment;
    // The unsigned sum wrapped around, which means one symbol period has passed.
    if (s.symbol_phase < symbol_increment) {
      ++s.counter;
      // Each fourth symbol loads a new byte. Counters 0..31 are 8 zero bytes, 32..63 are the
      // preamble bytes, and 64..1087 are 256 data bytes; at 1088 the frame starts over.
      if ((s.counter & 3) == 0) {
        // A frame: 8 silent bytes, a preamble of 153s and 204s, then data
        // bytes that follow COLOR.
        if (s.counter > 1087) {
          s.counter = 0;
          s.byte = 0;
        } else if (s.counter <= 31) {
          s.byte = 0;
        } else if (s.counter <= 47) {
          s.byte = 153;
        } else if (s.counter <= 63) {
          s.byte = 204;
        } else {
          const int32_t previous = s.smoothed;
          s.smoothed = (colour + 3 * s.smoothed) >> 2;
          // Four parts of colour up to 32767 shifted by 9 give at most 255, so the data byte never
          // overflows.
          s.byte = static_cast<uint8_t>((colour + 3 * previous) >> 9);
        }
      } else {
        s.byte = static_cast<uint8_t>(s.byte >> 2);
      }
    }
    phase += phase_increment;
    const int c = s.byte & 3;
    out[i] = static_cast<int16_t>(ClipSym((kI[c] * Sine(phase + (1u << 30))) / 32768 +
                                          (kQ[c] * Sine(phase)) / 32768));
  }
}

}  // namespace fent
