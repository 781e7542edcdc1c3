// Wave-bank shapes of the digital oscillator: WAVETABLES (20 banks scanned
// by TIMBRE), WAVE MAP (a 16 x 16 grid of waves), WAVE LINE (a line of 64
// waves with four reading styles) and WAVE PARA (a four-voice chord).
#include <algorithm>

#include "core/dsp/SharedRandomState.h"
#include "modules/braids/analog/BraidsPitch.h"
#include "modules/braids/digital/BraidsDigitalCore.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent {

namespace {

// The index times kBraidsWaveBytes gives a pointer into BraidsWaveBank.
const uint8_t* Wave(int index) { return BraidsWaveBank + index * kBraidsWaveBytes; }

// A wave read at a 32-bit phase with linear interpolation (byte 128 = 0).
inline int32_t ReadWave(const uint8_t* w, uint32_t p) {
  const uint32_t i = p >> 25;
  const int64_t a = w[i], b = w[i + 1];
  // The top 7 bits pick sample i and the next 24 the fraction; (b - a) times that fraction over
  // 2^16 equals 256 (b - a) times it over 2^24, the same x256 scale as a.
  return static_cast<int32_t>(a * 256 + ((static_cast<int64_t>((p >> 1) & 0xFFFFFF) * (b - a)) >> 16)) - 32768;
}
// Stepped readings that keep every second or every eighth sample.
inline int32_t ReadWaveStepped(const uint8_t* w, uint32_t p, uint32_t mask) {
  return static_cast<int32_t>(w[(p >> 25) & mask]) * 256 - 32768;
}
// x in 0..65535 is b's share: 0 gives a, 65535 almost b.
inline int32_t Blend(int32_t a, int32_t b, int32_t x) {
  return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * x) >> 16);
}

}  // namespace

void BraidsDigitalCore::RenderWavetables(int16_t* out, int size) {
  braids::WavetableState& s = state.wavetable;
  if (init) {
    init = false;
    s.colour = colour;
  }
  // COLOR is followed only when it moves more than 64 from the held value, so small wobbles never
  // flip banks.
  if (std::abs(colour - s.colour) > 64) s.colour = colour;
  // (colour x 5) >> 13 maps 0..32767 onto banks 0..19.
  const BraidsWavetableBank& bank = BraidsWavetableBanks[(s.colour * 5) >> 13];
  const int32_t d = timbre * bank.count;
  const uint8_t* a = Wave(bank.waves[d >> 15]);
  const uint8_t* b = Wave(bank.waves[(d >> 15) + 1]);
  // For count 8 and timbre 20000, d is 160000: waves 4 and 5, with x = 57856, twice the remainder
  // 28928.
  const int32_t x = (d * 2) & 65534;
  // Two half steps per output sample, averaged.
  const uint32_t half = phase_increment >> 1;
  for (int i = 0; i < size; ++i) {
    phase += half;
    const int32_t first = Blend(ReadWave(a, phase), ReadWave(b, phase), x);
    phase += half;
    const int32_t second = Blend(ReadWave(a, phase), ReadWave(b, phase), x);
    out[i] = static_cast<int16_t>((first >> 1) + (second >> 1));
  }
}

void BraidsDigitalCore::RenderWaveMap(int16_t* out, int size) {
  const int32_t i = (timbre * 15) >> 15;
  const int32_t j = (colour * 15) >> 15;
  // The fractions of timbre x 15 and colour x 15, doubled to 16 bits with the low 5 bits cleared;
  // i and j run 0..14, so the +1 neighbours stay inside the 16 x 16 grid.
  const int64_t d = (timbre * 30) & 0xFFE0;
  const int32_t e = (colour * 30) & 0xFFE0;
  const uint8_t* w00 = Wave(BraidsWaveMap[16 * i + j]);
  const uint8_t* w01 = Wave(BraidsWaveMap[16 * i + j + 1]);
  const uint8_t* w10 = Wave(BraidsWaveMap[16 * (i + 1) + j]);
  const uint8_t* w11 = Wave(BraidsWaveMap[16 * (i + 1) + j + 1]);
  const uint32_t half = phase_increment >> 1;
  for (int n = 0; n < size; ++n) {
    int32_t sum = 0;
    for (int k = 0; k < 2; ++k) {
      phase += half;
      const int64_t top = Blend(ReadWave(w00, phase), ReadWave(w01, phase), e);
      const int64_t bottom = Blend(ReadWave(w10, phase), ReadWave(w11, phase), e);
      // >> 17 divides by 65536 for the blend and by 2 to average the two half steps.
      sum += static_cast<int32_t>(((65535 - d) * top + d * bottom) >> 17);
    }
    out[n] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
  }
}

void BraidsDigitalCore::RenderWaveLine(int16_t* out, int size) {
  braids::WaveLineState& s = state.wave_line;
  const int32_t previous = s.position;
  // The position moves a quarter of the way toward 2 x timbre each block; at a steady timbre of
  // 16384 it settles at 32768, wave 32.
  s.position = (3 * s.position + 2 * timbre) >> 2;
  // The line holds 64 waves: the wave after the last one is the last one.
  const uint8_t* r = Wave(BraidsWaveLine[std::min(previous >> 10, 63)]);
  // r is the wave at last block's position; fade climbs by 2 x size steps of 32768/size, about
  // 65536 over the block, so zones 0 and 1 glide from r to the current wave.
  const int32_t current = std::min(s.position >> 10, 63);
  const uint8_t* sw = Wave(BraidsWaveLine[current]);
  const uint8_t* q = Wave(BraidsWaveLine[std::min(current + 1, 63)]);
  // u is the fraction inside the current wave, blending it into the next.
  const int32_t u = (s.position << 6) & 65535;
  // zone, COLOR's quarter 0..3, picks the pair of readings, and m, its place inside that quarter,
  // blends first into second.
  const int32_t zone = colour >> 13;
  const int32_t m = (8 * colour) & 0xFFF8;
  const int32_t fade_step = 32768 / size;
  int32_t fade = 0;
  const uint32_t half = phase_increment >> 1;
  for (int i = 0; i < size; ++i) {
    int32_t sum = 0;
    for (int k = 0; k < 2; ++k) {
      phase += half;
      fade += fade_step;
      int32_t first, second;
      switch (zone) {
        case 0:
          first = Blend(ReadWaveStepped(r, phase, 0x7E), ReadWaveStepped(sw, phase, 0x7E), fade);
          second = Blend(ReadWave(r, phase), ReadWave(sw, phase), fade);
          break;
        case 1:
          first = Blend(ReadWave(r, phase), ReadWave(sw, phase), fade);
          second = Blend(ReadWave(sw, phase), ReadWave(q, phase), u);
          break;
        case 2:
          first = Blend(ReadWave(sw, phase), ReadWave(q, phase), u);
          second = Blend(ReadWaveStepped(sw, phase, 0x7E), ReadWaveStepped(q, phase, 0x7E), u);
          break;
        default:
          first = Blend(ReadWaveStepped(sw, phase, 0x7E), ReadWaveStepped(q, phase, 0x7E), u);
          second = Blend(ReadWaveStepped(sw, phase, 0x78), ReadWaveStepped(q, phase, 0x78), u);
          break;
      }
      sum += Blend(first, second, m);
    }
    out[i] = static_cast<int16_t>(sum >> 1);
  }
}

void BraidsDigitalCore::RenderWavePara(int16_t* out, int size) {
  braids::ParaState& s = state.para;
  if (strike) {
    strike = false;
    // Each strike sends the four voices off from random phases.
    for (uint32_t& p : s.phase) p = SharedRandomState::GetWord();
  }
  const int32_t chord = colour >> 11;
  const int32_t place = (colour >> 6) & 31;
  // Places 0..14 hold the chord and 17..31 take the next one; only across 15 and 16 does t ramp,
  // as flipping bit 15 makes place 15 give 0..0x7E00 and place 16 give 0x8000..0xFE00.
  const int64_t t = place <= 14 ? 0 : (place > 16 ? 65535 : ((colour << 9) ^ 0x8000) & 0xFE00);
  // Voice 0 stays at the played note; the other three take chord offsets blended by t.
  uint32_t increments[4] = {phase_increment};
  for (int j = 0; j < 3; ++j) {
    const int64_t a = BraidsParaChords[chord][j];
    const int64_t b = BraidsParaChords[chord + 1][j];
    increments[j + 1] = ComputePhaseIncrement(pitch + static_cast<int32_t>(a + ((t * (b - a)) >> 16)));
  }
  const uint8_t* a = Wave(BraidsParaWaves[timbre >> 10]);
  const uint8_t* b = Wave(BraidsParaWaves[(timbre >> 10) + 1]);
  // timbre's top 5 bits pick a wave pair and its low 10 bits, shifted to 16, blend them.
  const int32_t x = (timbre & 1023) << 6;
  for (int i = 0; i < size; ++i) {
    int32_t sum = 0;
    for (int v = 0; v < 4; ++v) {
      s.phase[v] += increments[v];
      sum += Blend(ReadWave(a, s.phase[v]), ReadWave(b, s.phase[v]), x);
    }
    // Averages the four voices.
    out[i] = static_cast<int16_t>(sum >> 2);
  }
}

}  // namespace fent
