// Drum and noise shapes of the digital oscillator: KICK, SNARE and CYMBAL
// (pulses or square clusters into state-variable filters), FILT NOISE,
// TWIN PEAKS, CLOCKED NSE, GRANULAR and PARTICLES.
#include "modules/braids/digital/BraidsDrumShapes.h"

#include <algorithm>

#include "core/dsp/SharedRandomState.h"
#include "modules/braids/analog/BraidsIntMath.h"
#include "modules/braids/analog/BraidsPitch.h"
#include "modules/braids/digital/BraidsDigitalCore.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent {

using braids::ClipSym;
using braids::Noise15;
using braids::Noise16;

namespace {

// The top 7 bits of a 0..16383 note pick one of 128 table entries, and the low 7 bits interpolate
// toward the next entry.
inline int32_t ResonatorPole(int32_t p) {
  return braids::InterpolateIndex(BraidsResonatorPole, p >> 7, p & 127, 7);
}
inline int32_t ResonatorGain(int32_t p) {
  return braids::InterpolateIndex(BraidsResonatorGain, p >> 7, p & 127, 7);
}

// Writes one computed value to two output samples.
inline void WriteTwice(int16_t* out, int i, int size, int32_t v) {
  // Several shapes below compute one value per two samples. The guard keeps an odd size from
  // writing past out.
  out[i] = static_cast<int16_t>(v);
  if (i + 1 < size) out[i + 1] = static_cast<int16_t>(v);
}

}  // namespace

// c falls from 65535 at timbre 0 to 1 at timbre 32767, and the result is 32640 minus about c^3 /
// 2^34. timbre 0 gives 32640 - 16383 = 16257, and timbre 32767 gives 32640, so the curve rises
// slowly at first and steeply near the top.
int32_t BraidsKickResonance(int32_t timbre) {
  const int64_t c = 65535 - 2 * static_cast<int64_t>(std::clamp(timbre, 0, 32767));
  return static_cast<int32_t>(32640 - (((c * c / 65536) * c) >> 18));
}

void BraidsDigitalCore::RenderKick(int16_t* out, int size) {
  braids::KickState& s = state.kick;
  // The exciters and filter are set up once per choice of shape. A strike only retriggers them.
  if (init) {
    init = false;
    s.pulse[0].Set(0, 3340);
    s.pulse[1].Set(48, 3072);
    s.pulse[2].Set(192, 4093);
    s.svf.Init();
    s.svf.punch = 64;
    s.svf.mode = BraidsSvf::kBandPass;
    s.smoothed = 0;
  }
  if (strike) {
    strike = false;
    s.pulse[0].Trigger(275251);
    s.pulse[1].Trigger(-13763);
    s.pulse[2].Trigger(18000);
    s.svf.punch = 34;
  }
  s.svf.SetResonance(BraidsKickResonance(timbre));
  s.svf.dirty = true;
  // The smoothing coefficient follows roughly colour^4, from 128 at colour 0, a step of 1/256 per
  // sample, up to 16382 * 3 + 128 = 49274 at colour 32767.
  const int64_t t = static_cast<int64_t>(colour) * colour / 32768;
  const int64_t u = (t * t / 65536) * 3 + 128;
  // Pulses and filter run once per pair of samples, and the smoother below runs on each sample of
  // the pair.
  for (int i = 0; i < size; i += 2) {
    const int32_t v1 = s.pulse[0].Process();
    const int32_t v2 = s.pulse[1].Process();
    s.pulse[2].Process();
    // While pulse[2] reports Counting(), the cutoff is 2176 units (17 semitones) higher.
    s.svf.SetCutoff(s.pulse[2].Counting() ? pitch + 2176 : pitch);
    const int32_t x = v1 + (s.pulse[1].Counting() ? 16384 : 0) + v2;
    const int32_t y = s.svf.Process(x);
    for (int k = 0; k < 2 && i + k < size; ++k) {
      s.smoothed += static_cast<int32_t>((((x >> 4) + y - static_cast<int64_t>(s.smoothed)) * u) >> 15);
      s.smoothed = std::clamp(s.smoothed, -32767, 32767);
      out[i + k] = static_cast<int16_t>(s.smoothed);
    }
  }
}

void BraidsDigitalCore::RenderSnare(int16_t* out, int size) {
  braids::SnareState& s = state.snare;
  if (init) {
    init = false;
    s.pulse[0].Set(0, 1536);
    s.pulse[1].Set(48, 3072);
    s.pulse[2].Set(48, 1200);
    s.pulse[3].Set(0, 4093);
    for (BraidsSvf& f : s.svf) f.Init();
    s.svf[2].resonance = 2000;
  }
  if (strike) {
    strike = false;
    // The example pitch 7680 with colour 0 gives d = -7680 + 49152 = 41472. The resonances then
    // come to 30296 and 27796, and the decay to (41472 >> 14) | 4092 = 4094. A d of 16383 or more
    // is pinned to 65535.
    int32_t d = colour < 16384 ? -pitch : colour - pitch - 16384;
    d = d < 16383 ? d + 49152 : 65535;
    s.svf[0].SetResonance((d >> 5) + 29000);
    s.svf[1].SetResonance((d >> 5) + 26500);
    s.pulse[3].decay = (d >> 14) | 4092;
    s.pulse[0].Trigger(491520);
    s.pulse[1].Trigger(-32768);
    s.pulse[2].Trigger(13107);
    s.pulse[3].Trigger(std::min<int32_t>(colour, 14336) * 2 + 512);
  }
  // The three filters sit 12, 24 and 60 semitones above pitch.
  s.svf[0].SetCutoff(pitch + 1536);
  s.svf[1].SetCutoff(pitch + 3072);
  s.svf[2].SetCutoff(pitch + 7680);
  // timbre crossfades the two bodies. At timbre 0 both gains are 22000; at 32767 they are 5617 and
  // 38383.
  const int64_t g1 = 22000 - (timbre >> 1);
  const int64_t g2 = (timbre >> 1) + 22000;
  for (int i = 0; i < size; i += 2) {
    const int32_t v1 = s.pulse[0].Process();
    const int32_t v2 = s.pulse[1].Process();
    const int32_t v3 = s.pulse[2].Process();
    const int32_t v4 = s.pulse[3].Process();
    const int32_t in1 = v1 + v2 + (s.pulse[1].Counting() ? 2621 : 0);
    const int32_t in2 = v3 + (s.pulse[2].Counting() ? 13107 : 0);
    const int32_t noise = static_cast<int32_t>((static_cast<int64_t>(v4) * Noise16()) >> 15);
    const int64_t body1 = s.svf[0].Process(in1);
    const int64_t body2 = s.svf[1].Process(in2);
    // Each body also carries 1/16 of its own dry excitation, and the third filter adds the noise
    // burst.
    const int64_t y = ((g1 * (body1 + (in1 >> 4))) >> 15) + ((g2 * (body2 + (in2 >> 4))) >> 15) +
                      s.svf[2].Process(noise);
    WriteTwice(out, i, size, static_cast<int32_t>(std::clamp<int64_t>(y, -32767, 32767)));
  }
}

void BraidsDigitalCore::RenderCymbal(int16_t* out, int size) {
  braids::CymbalState& s = state.cymbal;
  if (init) {
    init = false;
    s.svf[0].Init();
    s.svf[0].resonance = 12000;
    s.svf[1].Init();
    s.svf[1].resonance = 2000;
    s.svf[1].mode = BraidsSvf::kHighPass;
  }
  // The base increment comes from half the pitch, held at 11263 or less, plus 40 semitones. The
  // other five are w * ratio / 16384: for example, 31858 gives about 1.94 w.
  const uint32_t w = ComputePhaseIncrement(std::min(pitch >> 1, 11263) + 5120);
  static constexpr uint32_t kRatios[5] = {31858, 24273, 12561, 18417, 22452};
  uint32_t increments[6] = {w};
  for (int k = 0; k < 5; ++k) increments[k + 1] = ((w / 1024) * kRatios[k]) >> 4;
  s.svf[0].SetCutoff(timbre >> 1);
  s.svf[1].SetCutoff(timbre >> 1);
  const uint32_t clock_increment = 24 * w;
  for (int i = 0; i < size; ++i) {
    int32_t bits = 0;
    for (int k = 0; k < 6; ++k) {
      s.phase[k] += increments[k];
      // The top bit of each phase is a square wave, so bits counts 0..6 high squares. Multiplied
      // by 5461 and offset, that maps 0 to -16383 and 6 to 16383.
      bits += static_cast<int32_t>(s.phase[k] >> 31);
    }
    s.clock += clock_increment;
    // The noise is a linear congruential value that advances only when clock wraps, so it is
    // sampled and held at a rate tied to w.
    if (s.clock < clock_increment) s.rng = s.rng * 1664525u + 1013904223u;
    const int32_t y1 = ClipSym(s.svf[0].Process(bits * 5461 - 16383));
    const int32_t y2 = ClipSym(s.svf[1].Process(static_cast<int32_t>(s.rng >> 17) - 16384));
    // colour crossfades from the square cluster, at 0, to the high-passed noise, at 32767.
    out[i] = static_cast<int16_t>(y1 + (((y2 - y1) * colour) >> 15));
  }
}

void BraidsDigitalCore::RenderFilteredNoise(int16_t* out, int size) {
  braids::NoiseFilterState& s = state.noise;
  const int64_t f = braids::InterpolateIndex(BraidsSvfFrequency, pitch >> 7, pitch & 127, 7);
  const int64_t damp = braids::InterpolateIndex(BraidsSvfDamping, timbre >> 7, timbre & 127, 7);
  const int64_t t = braids::InterpolateIndex(BraidsNoiseGain, timbre >> 7, timbre & 127, 7);
  // A noise gain scaled by t/f, capped at 32767 when t reaches f. The max(f, 1) keeps the division
  // defined.
  const int64_t v = t >= f ? 32767 : t * 32767 / std::max<int64_t>(f, 1);
  // The mix weights are Q14. colour 0 gives pure low-pass (b = 16384), colour 16384 pure band-pass
  // (c = 16384), and colour 32767 high-pass with a = 16383 and c = 0.
  const int64_t a = std::max(colour - 16384, 0);
  const int64_t b = std::max(16384 - colour, 0);
  const int64_t c = colour < 16384 ? colour : colour ^ 32767;
  int32_t lp = s.lp, bp = s.bp;
  for (int i = 0; i < size; ++i) {
    lp = ClipSym(static_cast<int32_t>(lp + ((bp * f) >> 15)));
    const int64_t hp = Noise15() - lp - ((bp * damp) >> 15);
    // bp is held within plus or minus 2^24, so that the Q15 products in the next sample stay
    // within 64-bit range.
    bp = static_cast<int32_t>(std::clamp<int64_t>(bp + ((f * hp) >> 15), -(1 << 24), 1 << 24));
    const int64_t m = std::clamp<int64_t>(((hp * a) >> 14) + ((lp * b) >> 14) + ((bp * c) >> 14), -32767, 32767);
    const uint32_t p = static_cast<uint32_t>(v * m);
    out[i] = static_cast<int16_t>(braids::InterpolateIndex(
        BraidsSaturation, static_cast<int32_t>(((p >> 23) & 255) ^ 128), static_cast<int32_t>((p >> 15) & 255), 8));
  }
  s.lp = lp;
  s.bp = bp;
}

void BraidsDigitalCore::RenderTwinPeaks(int16_t* out, int size) {
  braids::TwinPeaksState& s = state.twin;
  const int64_t t = (timbre >> 7) + 65240;
  // t / 65536 is the pole radius r, ranging from 65240 to 65495 over timbre. (t * t) >> 17 is r^2
  // in Q15, and a1 below is t times the table's pole term.
  const int64_t a2 = (t * t) >> 17;
  // The second note is pitch + colour/2 - 8192: it equals the first at colour 16384 and can move
  // 64 semitones either way.
  const int32_t notes[2] = {std::clamp<int32_t>(pitch, 0, 16383),
                            std::clamp<int32_t>(pitch + (colour >> 1) - 8192, 0, 16383)};
  int64_t a1[2], g[2];
  for (int k = 0; k < 2; ++k) {
    a1[k] = (t * ResonatorPole(notes[k])) >> 16;
    g[k] = ResonatorGain(notes[k]);
  }
  // The sum is boosted by (1 + spread/8192), nearly double at timbre 0 and unchanged at 32767.
  const int64_t spread = 8191 - (timbre >> 2);
  for (int i = 0; i < size; i += 2) {
    const int64_t n = Noise15();
    int32_t y[2];
    for (int k = 0; k < 2; ++k) {
      // Rounded, not truncated: at low notes the resonator's gain at DC is
      // in the thousands, and the half-step bias of each truncation would
      // settle as an offset that pins the output to one rail.
      y[k] = ClipSym(static_cast<int32_t>(((g[k] * n + 32768) >> 16) + ((a1[k] * s.y1[k] + 16384) >> 15) -
                                          ((a2 * s.y2[k] + 16384) >> 15)));
      s.y2[k] = s.y1[k];
      s.y1[k] = y[k];
    }
    const int64_t sum = y[0] + y[1];
    const int32_t v = static_cast<int32_t>(std::clamp<int64_t>(sum + ((spread * sum) >> 13), -32767, 32767));
    WriteTwice(out, i, size, braids::Interpolate88(BraidsSaturation, v));
  }
}

void BraidsDigitalCore::RenderClockedNoise(int16_t* out, int size) {
  braids::ClockedNoiseState& s = state.clocked;
  if (init) {
    init = false;
    s.timbre = timbre;
    s.colour = colour;
  }
  // These small dead bands keep jitter on the controls from changing the levels or the loop
  // length.
  if (std::abs(timbre - s.timbre) > 16) s.timbre = timbre;
  if (std::abs(colour - s.colour) > 64) s.colour = colour;
  if (strike) {
    strike = false;
    s.seed = SharedRandomState::GetWord();
    s.rng = s.seed;
  }
  const uint32_t sequence_increment = ComputePhaseIncrement(s.timbre - 16384) << 1;
  uint32_t sample_increment = phase_increment;
  // The clock is doubled until it reaches 2^30 or has been doubled three times. For example,
  // 0x08000000 becomes 0x40000000, while 0x30000000 stops after one doubling at 0x60000000.
  for (int k = 0; k < 3 && sample_increment < 0x40000000u; ++k) sample_increment <<= 1;
  // COLOR sets the number of levels, from 2 up to 64; at the very top the
  // held values are not quantised at all.
  const int32_t c = s.colour * 2;
  // c is doubled colour. Below 1024 there are 2 levels; otherwise there are (c >> 10) + 1, which
  // gives 64 at the top. For example, colour 8192 gives 17 levels, a step of 3855 and an offset of
  // 1927, the half step that centres each level.
  const uint32_t step = c > 64511 ? 0 : 65536u / static_cast<uint32_t>(c < 1024 ? 2 : (c >> 10) + 1);
  const uint32_t offset = step >> 1;
  for (int i = 0; i < size; ++i) {
    s.sample_clock += sample_increment;
    if (s.sample_clock < sample_increment) {
      s.sequence += sequence_increment;
      s.rng = s.rng * 1664525u + 1013904223u;
      // On each wrap of sequence, rng goes back to the seed, so a loop whose length timbre sets
      // plays the same values again.
      if (s.sequence < sequence_increment) s.rng = s.seed;  // the sequence repeats
      const uint32_t r = s.rng & 65535;
      s.held = static_cast<int32_t>(step == 0 ? r : std::min<uint32_t>(offset + (r / step) * step, 65535));
    }
    out[i] = static_cast<int16_t>(s.held - 32768);
  }
}

void BraidsDigitalCore::RenderGranular(int16_t* out, int size) {
  braids::GranularState& s = state.granular;
  // This runs once per block. A grain that has ended (envelope past 2^24, window index 256) or
  // that is idle is parked with a zero increment; when two bits of a random word are both zero, a
  // chance of 1/4, a new grain is started.
  for (int g = 0; g < 4; ++g) {
    if (s.envelope[g] > (1u << 24) || s.envelope_increment[g] == 0) {
      s.envelope_increment[g] = 0;
      s.envelope[g] = (1u << 24) + 1;
      const uint32_t r = SharedRandomState::GetWord();
      if (((r >> 14) & 3) == 0) {
        s.envelope[g] = 0;
        s.envelope_increment[g] = static_cast<uint32_t>(BraidsGrainRate[timbre >> 7]) * 8;
        const int64_t n = Noise16();
        // The shifts differ by sign, so at full colour the detune reaches about +127/256 of the
        // increment upward but only -64/256 downward.
        const int64_t spread = n >= 0 ? (n * colour) >> 23 : (n * colour) >> 24;
        s.frequency[g] = static_cast<uint32_t>(phase_increment + static_cast<int64_t>(phase_increment >> 8) * spread);
      }
    }
  }
  for (int i = 0; i < size; ++i) {
    int64_t sum = 0;
    for (int g = 0; g < 4; ++g) {
      s.phase[g] += s.frequency[g];
      s.envelope[g] += s.envelope_increment[g];
      // While a grain plays, the envelope climbs from 0 to 2^24, so the window index moves from 0
      // to 256.
      const uint32_t index = std::min<uint32_t>(s.envelope[g] >> 16, 512);
      sum += static_cast<int64_t>(braids::Sine(s.phase[g])) * BraidsGrainWindow[index];
    }
    out[i] = static_cast<int16_t>(std::clamp<int64_t>(sum >> 17, -32768, 32767));
  }
}

void BraidsDigitalCore::RenderParticles(int16_t* out, int size) {
  braids::ParticlesState& s = state.particles;
  for (int i = 0; i < size; i += 2) {
    const uint32_t r = SharedRandomState::GetWord();
    // A new particle starts when the low 23 bits fall below timbre + 1024, so the chance per pair
    // of samples is (timbre + 1024) / 2^23.
    if (static_cast<int32_t>(r & 0x7FFFFF) < timbre + 1024) {
      const int32_t a = static_cast<int32_t>(r & 4095) - 2048;
      const int32_t b = static_cast<int32_t>((r >> 15) & 8191) - 4096;
      // The three resonators centre on 12, 19 and about 15.1 semitones above pitch. Random offsets
      // scaled by colour spread them apart, and each note is clamped to 0..16383 before the
      // lookup.
      const int32_t notes[3] = {pitch + ((colour * a * 3) >> 17) + 1536, pitch + ((colour * a) >> 15) + 2432,
                                pitch + ((colour * b) >> 16) + 1936};
      for (int k = 0; k < 3; ++k) {
        const int32_t p = std::clamp(notes[k], 0, 16383);
        s.a1[k] = (ResonatorPole(p) * 32636) >> 15;
        s.gain[k] = ResonatorGain(p);
      }
      s.envelope = 65535;
    }
    // The excitation is the random word's low 16 bits as a signed value, scaled by an envelope. A
    // new particle resets that envelope to 65535, and it then decays by 64763/65536, about 0.988,
    // per step.
    const int32_t x = static_cast<int32_t>(static_cast<int64_t>(static_cast<int16_t>(r & 65535)) * s.envelope / 65536);
    int64_t sum = 0;
    for (int k = 0; k < 3; ++k) {
      const int32_t y = ClipSym(static_cast<int32_t>(((static_cast<int64_t>(s.gain[k]) * x) >> 16) +
                                                     ((static_cast<int64_t>(s.a1[k]) * s.y1[k]) >> 15) -
                                                     ((static_cast<int64_t>(s.y2[k]) * 32506) >> 15)));
      s.y2[k] = s.y1[k];
      s.y1[k] = y;
      sum += y;
    }
    s.envelope = static_cast<int32_t>((static_cast<int64_t>(s.envelope) * 64763) >> 16);
    WriteTwice(out, i, size, static_cast<int32_t>(std::clamp<int64_t>(sum, -32767, 32767)));
  }
}

}  // namespace fent
