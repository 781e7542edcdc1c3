// Physical models of the digital oscillator: three plucked strings, a bowed
// string, a reed tube, a flute and a struck drum. The string and flute models
// run at 48 kHz (one value per two output samples, the first of the pair
// halfway from the previous value); the reed runs at 96 kHz.
#include <algorithm>
#include <cstring>

#include "core/dsp/SharedRandomState.h"
#include "modules/braids/analog/BraidsIntMath.h"
#include "modules/braids/analog/BraidsPitch.h"
#include "modules/braids/digital/BraidsDigitalCore.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent {

using braids::ClipSym;
using braids::Noise16;

namespace {

inline int8_t ClipByte(int32_t x) { return static_cast<int8_t>(std::clamp(x, -128, 127)); }

// A delay line of 8-bit samples read `length` (samples x 65536) behind the
// write counter, with linear interpolation, at 16-bit scale (sample x 256).
inline int32_t ReadLine8(const int8_t* line, uint32_t mask, uint32_t counter, int32_t length) {
  const uint32_t whole = static_cast<uint32_t>(length >> 16);
  const int32_t fraction = length & 65535;
  const int32_t a = line[(counter - whole) & mask];
  const int32_t b = line[(counter - whole - 1) & mask];
  return (a * 256) + (((b - a) * 256 * fraction) >> 16);
}

}  // namespace

void BraidsDigitalCore::RenderPlucked(int16_t* out, int size) {
  braids::PluckedState& s = state.plucked;
  const uint32_t increment = phase_increment << 1;
  if (strike) {
    strike = false;
    const int index = s.next_string % 3;
    s.next_string = (index + 1) % 3;
    s.struck = index;
    braids::PluckedString& p = s.strings[index];
    int32_t k = 0;
    while ((increment >> k) > 0x1000000u) ++k;
    p.shift = k;
    p.length = 1024 >> k;
    p.mask = p.length - 1;
    p.position = 0;
    p.phase = 0;
    p.countdown = (p.length * (((colour * 3) >> 1) + 8192)) >> 16;
    p.increment = increment;
    p.limit = phase_increment << 2;
  }
  braids::PluckedString& struck = s.strings[s.struck];
  struck.increment = std::min(struck.limit, increment);
  int32_t damping = 32768;
  uint32_t stretch = 65536;
  if (timbre < 16384) {
    const int32_t brightness = std::max<int32_t>(4096 - static_cast<int32_t>((phase_increment & 0x7FFFFFFF) >> 13), 256);
    damping = 32768 - (((16384 - timbre) * brightness) >> 14);
  } else {
    // Above the middle the string is damped less by skipping filter steps
    // at random.
    stretch = static_cast<uint32_t>(131072 - ((timbre >> 3) & 8191) * 31);
  }
  for (int i = 0; i < size; i += 2) {
    int32_t sum = 0;
    for (int n = 0; n < 3; ++n) {
      braids::PluckedString& p = s.strings[n];
      int16_t* line = s.line[n];
      if (p.length == 0) continue;  // never plucked
      if (p.countdown > 0) {
        --p.countdown;
        const int32_t v = (line[p.countdown] + 3 * Noise16()) >> 2;
        line[p.countdown] = static_cast<int16_t>(v);
        sum += v;
        continue;
      }
      p.phase += p.increment;
      const int32_t target = static_cast<int32_t>(((p.phase >> (p.shift + 22)) + 2) & static_cast<uint32_t>(p.mask));
      int guard = p.length;
      while (p.position != target && guard-- > 0) {
        bool step = true;
        if (stretch < 65536) step = (SharedRandomState::GetWord() >> 16) <= stretch;
        if (step) {
          int32_t v = (line[p.position] + line[p.position + 1]) / 2;
          if (damping != 32768) v = (v * damping) / 32768;
          line[p.position] = static_cast<int16_t>(v);
        }
        if (p.position == 0) line[p.length] = line[0];
        p.position = (p.position + 1) & p.mask;
      }
      const uint32_t ph = p.phase >> p.shift;
      const int32_t index = static_cast<int32_t>(ph >> 22);
      const int32_t fraction = static_cast<int32_t>((ph >> 6) & 65535);
      const int32_t a = line[index], b = line[index + 1];
      sum += a + static_cast<int32_t>((static_cast<int64_t>(b - a) * fraction) >> 16);
    }
    braids::WriteHalfRate(out, i, size, s.previous, ClipSym(sum));
  }
}

void BraidsDigitalCore::RenderBowed(int16_t* out, int size) {
  braids::BowedState& s = state.bowed;
  if (strike) {
    strike = false;
    std::memset(&s, 0, sizeof(s));
  }
  // The line is a little over a sample shorter than the period: the rest is
  // the delay of the bridge's loss filter and of the half-rate interpolation.
  int64_t e = std::max<int64_t>(static_cast<int64_t>(delay / 2) - 71000, 65536);
  int64_t f = ((colour >> 9) + 6) * (e >> 8);
  while (f > 0x3FF0000 || e - f > 0xFFF0000) {
    e >>= 1;
    f >>= 1;
  }
  const int32_t bridge_length = static_cast<int32_t>(f);
  const int32_t neck_length = static_cast<int32_t>(e - f);
  const int32_t slope = 172 - (timbre >> 8);
  for (int i = 0; i < size; i += 2) {
    const int32_t v = ReadLine8(s.neck, 4095, s.counter, neck_length);
    const int32_t r = ReadLine8(s.bridge, 1023, s.counter, bridge_length);
    // Loss at the bridge: a one-pole low-pass with a gain just under one.
    s.reflection = static_cast<int32_t>((static_cast<int64_t>(s.reflection) * 18022 + static_cast<int64_t>(r) * 14008) >> 15);
    const int32_t n = s.envelope;
    const int32_t bow = (BraidsBowEnvelope[n >> 1] + BraidsBowEnvelope[(n + 1) >> 1]) >> 1;
    const int32_t w = v + s.reflection + bow;
    const int32_t a = slope * w / 32;
    const int32_t b = static_cast<int32_t>(
        (static_cast<int64_t>(w) * BraidsBowFriction[std::min(std::abs(a), 131071) >> 9]) >> 15);
    s.neck[s.counter & 4095] = ClipByte((b - s.reflection) >> 8);
    s.bridge[s.counter & 1023] = ClipByte((b - v) >> 8);
    // Body: a two-pole resonance, then a one-sample difference.
    const int32_t y = ((s.y1 * 6948) >> 12) + ((s.y2 * -2959) >> 12) + ((r * 6553) >> 15);
    const int32_t value = ClipSym(y - s.y2);
    s.y2 = s.y1;
    s.y1 = y;
    ++s.counter;
    if (s.envelope < 1440) ++s.envelope;
    braids::WriteHalfRate(out, i, size, s.previous, value);
  }
}

void BraidsDigitalCore::RenderBlown(int16_t* out, int size) {
  braids::BlownState& s = state.blown;
  if (strike) {
    strike = false;
    std::memset(s.line, 0, sizeof(s.line));
  }
  // Half a sample shorter than half a period: the other half sample is the
  // delay of the interpolated read and the averaged reflection.
  int64_t e = std::max<int64_t>(static_cast<int64_t>(delay / 2) - 32768, 65536);
  while (e > 0x7FF0000) e >>= 1;
  const uint32_t whole = static_cast<uint32_t>(e >> 16);
  const int64_t fraction = e & 65535;
  const int64_t h = BraidsLossFilter[std::clamp((pitch + (colour >> 1) - 8192) >> 7, 0, 127)];
  const int64_t u = 4096 - h;
  const int64_t noise_amount = (28000 - (timbre >> 1)) & 65535;
  for (int i = 0; i < size; ++i) {
    const int64_t a = s.line[(s.position - whole) & 2047];
    const int64_t b = s.line[(s.position - whole - 1) & 2047];
    const int32_t x = static_cast<int32_t>((a * (65535 - fraction) + b * fraction) >> 17);
    const int32_t breath = static_cast<int32_t>((((noise_amount * Noise16()) >> 15) * 26214) >> 15) + 26214;
    // Reflection at the bell (averaged and inverted), against the breath.
    const int32_t d = (((s.previous_x + x) * -3891) >> 12) - breath;
    const int32_t reed = std::clamp((d * -1229) >> 12, -55705, 9829) + 22938;
    const int32_t p = ClipSym(breath + static_cast<int32_t>((static_cast<int64_t>(d) * reed) >> 15));
    s.line[s.position & 2047] = static_cast<int16_t>(p);
    s.output = static_cast<int32_t>((s.output * u + h * p) >> 12);
    s.previous_x = x;
    ++s.position;
    out[i] = static_cast<int16_t>(ClipSym(s.output));
  }
}

void BraidsDigitalCore::RenderFluted(int16_t* out, int size) {
  braids::FlutedState& s = state.fluted;
  if (strike) {
    strike = false;
    std::memset(&s, 0, sizeof(s));
  }
  // The jet and the bore's reflection both invert, so the loop speaks at the
  // played pitch when the bore holds half a period and the bore with the jet
  // a period and a half; any other split pulls the two loops apart and the
  // tone wanders between them. Both are a little shorter than that for the
  // delays of the loss filter and of the half-rate interpolation; COLOR
  // trades jet length against bore length so that the pitch stays put.
  const int64_t period = static_cast<int64_t>(delay) / 2;  // at 48 kHz, x 65536
  const int64_t jet_trim = (static_cast<int64_t>(colour) - 16384) >> 8;  // -64..63
  int64_t l = ((period * (498 - ((jet_trim * 553) >> 10))) >> 10) + 16384;
  int64_t m = (period * (990 + jet_trim)) >> 10;
  while (l > 0xFFF0000 || m > 0x3FF0000) {
    l >>= 1;
    m >>= 1;
  }
  const int32_t bore_length = static_cast<int32_t>(l);
  const int32_t jet_length = static_cast<int32_t>(m);
  // Breath noise thins out above middle C: with fewer samples to a period the
  // loop cannot average it away and the pitch would flutter.
  const int64_t note_excess = std::clamp<int64_t>(pitch - (60 << 7), 0, 4096);
  const int64_t noise_amount = ((2100 - (timbre >> 4)) * (8192 - note_excess)) >> 13;
  const int64_t loss = BraidsLossFilter[std::clamp(pitch >> 7, 0, 127)];
  const int64_t loss_in = loss << 9;
  const int64_t loss_keep = 4096 - loss;
  for (int i = 0; i < size; i += 2) {
    const int64_t bore = static_cast<int64_t>(ReadLine8(s.bore, 4095, s.position, bore_length)) << 8;
    const int64_t jet = static_cast<int64_t>(ReadLine8(s.jet, 1023, s.position, jet_length)) << 8;
    const int32_t h = static_cast<int32_t>((s.loss * loss_keep - loss_in * (bore >> 16)) >> 12);
    // The DC blocker sits at 6 Hz: any higher and its phase lead pulls the
    // low notes off the loop's pitch.
    s.dc = h + static_cast<int32_t>((static_cast<int64_t>(s.dc) * 4093) >> 12) - s.previous_loss;
    s.previous_loss = h;
    s.loss = h;
    const int64_t breath = 2 * static_cast<int64_t>(BraidsBreathEnvelope[s.breath]);
    if (s.breath < 360) ++s.breath;
    const int64_t noisy = breath + ((breath * ((noise_amount * Noise16()) >> 12)) >> 15);
    s.jet[s.position & 1023] = ClipByte(static_cast<int32_t>((noisy - (s.dc >> 1)) >> 9));
    const int64_t index = std::clamp<int64_t>((jet >> 7) & ~int64_t{511}, 0, 65535) >> 8;
    s.bore[s.position & 4095] = ClipByte(static_cast<int32_t>(((s.dc >> 1) + BraidsJetTable[index]) >> 9));
    ++s.position;
    braids::WriteHalfRate(out, i, size, s.previous, ClipSym(static_cast<int32_t>((bore >> 16) << 8)));
  }
}

namespace {

constexpr int16_t kDrumOffsets[6] = {0, 0, 1041, 1747, 1846, 3072};
constexpr int32_t kDrumStrike[6] = {16986, 2654, 3981, 5308, 3981, 2985};

}  // namespace

void BraidsDigitalCore::RenderStruckDrum(int16_t* out, int size) {
  braids::DrumState& s = state.drum;
  for (int k = 0; k < 6; ++k) {
    s.increment[k] = ComputePhaseIncrement(std::min(pitch + kDrumOffsets[k], 16383)) << 1;
  }
  if (strike) {
    strike = false;
    if (s.amplitude[0] < 1024) {
      for (uint32_t& p : s.phase) p = 0x40000000u;
    }
    for (int k = 0; k < 6; ++k) s.target[k] = kDrumStrike[k];
  } else if (timbre < 32000) {
    const int64_t d = (32767 - timbre) >> 8;
    const int64_t u = (d * d) >> 7;
    s.target[0] = static_cast<int32_t>((s.amplitude[0] * (65533 - ((u * 450) >> 7))) >> 16);
    for (int k = 1; k <= 4; ++k) {
      s.target[k] = static_cast<int32_t>((s.amplitude[k] * (65531 - ((u * 816) >> 7))) >> 16);
    }
    s.target[5] = static_cast<int32_t>((s.amplitude[5] * (65516 - ((u * 3204) >> 7))) >> 16);
  }
  const int32_t q = std::clamp(pitch + (colour >> 2) - 1536, 0, 32767);
  const int64_t c = braids::InterpolateIndex(BraidsSvfFrequency, q >> 8, q & 255, 8);
  const int64_t g = colour < 12888 ? colour + 4096 : 16384;
  const int64_t h = colour < 16384 ? 0 : ((static_cast<int64_t>(colour) - 16384) * 12888) >> 14;
  const int32_t ramp_step = 65536 / size;
  int32_t j = 0;
  for (int i = 0; i < size; i += 2) {
    j += ramp_step;
    const int64_t x = std::clamp(Noise16(), -16384, 16384);
    s.ya += static_cast<int32_t>(((x - s.ya) * c) >> 15);
    s.yb += static_cast<int32_t>(((s.ya - s.yb) * c) >> 15);
    s.yc += static_cast<int32_t>(((s.yb - s.yc) * c) >> 15);
    int64_t p[6];
    int64_t sum = 0;
    for (int k = 0; k < 6; ++k) {
      s.phase[k] += s.increment[k];
      const int64_t a = s.amplitude[k] + (((static_cast<int64_t>(s.target[k]) - s.amplitude[k]) * std::min(j, 32768)) >> 15);
      p[k] = (a * braids::Sine(s.phase[k])) >> 16;
      sum += p[k];
    }
    const int64_t y = p[0] + ((sum * g) >> 14) + ((((p[1] * s.yc) >> 8) * (12288 - h)) >> 14) +
                      ((((p[3] * s.yc) >> 9) * h) >> 14);
    braids::WriteHalfRate(out, i, size, s.previous, static_cast<int32_t>(std::clamp<int64_t>(y, -32767, 32767)));
  }
  for (int k = 0; k < 6; ++k) s.amplitude[k] = s.target[k];
}

}  // namespace fent
