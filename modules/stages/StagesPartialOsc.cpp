/*
 * Renders one partial in six waveforms, plus a vectorised path that mixes five or six sine
 * partials at once. Every waveform emits the sample computed on the previous step and keeps the
 * next one in next_sample, so a step or corner that falls between two samples can be smoothed by a
 * polynomial correction split between them. The shared Glide loop ramps frequency and pulse width
 * linearly across a block and hands each advanced phase to the waveform's per-sample code. Init
 * should run before the first Render, since Glide ramps from the stored frequency and pulse width.
 */
#include "modules/stages/StagesPartialOsc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/dsp/Float4.h"

namespace fent {
namespace {

// Entry 1024 repeats entry 0, so interpolation at index 1023 can read i + 1 without wrapping.
std::array<float, 1025> MakeSineTable() {
  std::array<float, 1025> t{};
  for (int j = 0; j < 1024; ++j) {
    t[static_cast<size_t>(j)] =
        static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(j) / 1024.0));
  }
  t[1024] = t[0];
  return t;
}

// Built when the program starts, before any audio runs.
const std::array<float, 1025> kSineTable = MakeSineTable();

// The floor keeps f positive, since the saw, pulse and triangle corrections divide by it. The cap
// of a quarter cycle per sample keeps the pulse width range 2f..1-2f non-empty: at f = 0.25 it
// shrinks to exactly 0.5.
float ClampFrequency(float f) { return std::clamp(f, 0.00001f, 0.25f); }

// Corrections of the triangle's corners (integrated polynomial residues).
float CornerA(float t) {
  // For t from 0 to 0.5, CornerA rises from 0 to 0.1875 and CornerB falls from 0.1875 to 0. Each
  // side of the corner is therefore eased by the same amount.
  const float u = (0.5f - t) * (0.5f - t);
  return (1.5f - u) * u + t - 0.3125f;
}
float CornerB(float t) {
  const float t2 = t * t;
  return (1.5f - t2) * t2 + 0.1875f - t;
}

}  // namespace

const float* StagesSineTable() { return kSineTable.data(); }

// Phase 0.5 puts the sine at sin(pi) = 0. The first block then glides up from 0.001 cycles per
// sample rather than from zero.
void StagesPartialOsc::Init() {
  phase = 0.5f;
  next_sample = 0.0f;
  high = true;
  frequency = 0.001f;
  pulse_width = 0.5f;
}

namespace {

// Runs one block: the frequency glides to its target (and the pulse width
// to width unless the waveform keeps it), the phase advances, and next
// writes each sample from the advanced phase. Every waveform comes out one
// sample late through next_sample. The record is worked on as a local copy,
// so its fields stay in registers instead of being reloaded after every
// store into out.
template <typename Next>
inline void Glide(StagesPartialOsc& record, float target, const float* width,
                  float* __restrict out, int frames, Next next) {
  StagesPartialOsc o = record;
  const float n = static_cast<float>(frames);
  // The ramp lands exactly on the clamped target at the last frame. For example, 0.001 to 0.011
  // over 24 frames steps by about 0.000417 per sample.
  const float f_step = (ClampFrequency(target) - o.frequency) / n;
  const float pw_step = width != nullptr ? (*width - o.pulse_width) / n : 0.0f;
  float f = o.frequency, pw = o.pulse_width;
  for (int j = 0; j < frames; ++j) {
    f += f_step;
    pw += pw_step;
    // The phase is advanced before next runs, so next sees values of 1 or more and must wrap them
    // itself.
    o.phase += f;
    out[j] = next(o, f, pw);
  }
  o.frequency = f;
  o.pulse_width = pw;
  record = o;
}

}  // namespace

// There is no default case, so a value outside the six waveforms writes nothing to out.
void StagesPartialOsc::Render(StagesWave wave, float f, float* out, int frames) {
  switch (wave) {
    case StagesWave::kSine: RenderSine(f, out, frames); break;
    case StagesWave::kTriangle: RenderTriangle(f, out, frames); break;
    case StagesWave::kSquare: RenderPulse(f, 0.5f, out, frames); break;
    case StagesWave::kSaw: RenderSaw(f, out, frames); break;
    case StagesWave::kPulse75: RenderPulse(f, 0.75f, out, frames); break;
    case StagesWave::kPulse90: RenderPulse(f, 0.9f, out, frames); break;
  }
}

void StagesPartialOsc::RenderSine(float target, float* out, int frames) {
  const float* table = kSineTable.data();
  const float centre = 0.5f;
  Glide(*this, target, &centre, out, frames, [table](StagesPartialOsc& o, float, float) {
    // With f at most 0.25 and the phase below 1 before the step, one subtraction is always enough.
    if (o.phase >= 1.0f) o.phase -= 1.0f;
    const float self = o.next_sample;
    const float x = o.phase * 1024.0f;
    // The min covers a product that rounds up to exactly 1024.
    const int i = std::min(static_cast<int>(x), 1023);
    o.next_sample = table[i] + (table[i + 1] - table[i]) * (x - static_cast<float>(i));
    // Returning the previous sample gives the sine the same one-sample latency as the corrected
    // waves, so switching waveform keeps the output aligned.
    return self;
  });
}

namespace {

// Count lanes (5 or 6) of StagesMixSineLanes, in two vectors of four; the
// unused lanes sit at phase 0 with no frequency and are never mixed.
template <int Count>
void MixSineLanes(StagesPartialOsc* oscs, const float* frequencies, float* amplitudes,
                  const float* targets, float* __restrict sum, int frames) {
  // The arrays are zero-filled, so lanes at or past Count keep zero phase, frequency, step and
  // amplitude.
  float phase[8] = {}, next[8] = {}, f[8] = {}, pw[8] = {};
  float f_step[8] = {}, pw_step[8] = {}, amp[8] = {}, amp_step[8] = {};
  const float n = static_cast<float>(frames);
  for (int l = 0; l < Count; ++l) {
    const StagesPartialOsc& o = oscs[l];
    f_step[l] = (ClampFrequency(frequencies[l]) - o.frequency) / n;
    pw_step[l] = (0.5f - o.pulse_width) / n;
    amp_step[l] = (targets[l] - amplitudes[l]) / n;
    f[l] = o.frequency;
    pw[l] = o.pulse_width;
    phase[l] = o.phase;
    next[l] = o.next_sample;
    amp[l] = amplitudes[l];
  }
  Float4 vp[2], vn[2], vf[2], vpw[2], vfs[2], vps[2], va[2], vas[2];
  for (int h = 0; h < 2; ++h) {
    std::memcpy(&vp[h], phase + 4 * h, sizeof(Float4));
    std::memcpy(&vn[h], next + 4 * h, sizeof(Float4));
    std::memcpy(&vf[h], f + 4 * h, sizeof(Float4));
    std::memcpy(&vpw[h], pw + 4 * h, sizeof(Float4));
    std::memcpy(&vfs[h], f_step + 4 * h, sizeof(Float4));
    std::memcpy(&vps[h], pw_step + 4 * h, sizeof(Float4));
    std::memcpy(&va[h], amp + 4 * h, sizeof(Float4));
    std::memcpy(&vas[h], amp_step + 4 * h, sizeof(Float4));
  }
  const float* table = kSineTable.data();
  const Float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  const Float4 size = {1024.0f, 1024.0f, 1024.0f, 1024.0f};
  const Float4 low = {-1.5f, -1.5f, -1.5f, -1.5f};
  const Float4 high = {1.5f, 1.5f, 1.5f, 1.5f};
  const Int4 last = {1023, 1023, 1023, 1023};
  for (int j = 0; j < frames; ++j) {
    Float4 mixed[2];
    for (int h = 0; h < 2; ++h) {
      vf[h] += vfs[h];
      vp[h] += vf[h];
      vp[h] = vp[h] >= one ? vp[h] - one : vp[h];
      const Float4 x = vp[h] * size;
      // The conversion truncates, which acts as floor because the phase is never negative.
      Int4 i = __builtin_convertvector(x, Int4);
      i = i > last ? last : i;
      // Float4 past Count read entry 0; they are never mixed.
      const bool used2 = h == 0 || Count > 6;
      const bool used3 = h == 0 || Count > 7;
      const Float4 a = {table[i[0]], table[i[1]], used2 ? table[i[2]] : 0.0f, used3 ? table[i[3]] : 0.0f};
      const Float4 b = {table[i[0] + 1], table[i[1] + 1], used2 ? table[i[2] + 1] : 0.0f,
                       used3 ? table[i[3] + 1] : 0.0f};
      const Float4 out = vn[h];
      vn[h] = a + (b - a) * (x - __builtin_convertvector(i, Float4));
      va[h] += vas[h];
      // Held to -1.5..1.5 as std::clamp does (a NaN passes through).
      const Float4 held = out < low ? low : (high < out ? high : out);
      mixed[h] = held * va[h];
    }
    // The lanes are added one by one in a fixed order, so the float rounding is the same on every
    // run.
    float s = sum[j];
    s += mixed[0][0];
    s += mixed[0][1];
    s += mixed[0][2];
    s += mixed[0][3];
    s += mixed[1][0];
    if (Count > 5) s += mixed[1][1];
    sum[j] = s;
  }
  // The pulse width glides on (the sine does not read it) in a pass of its
  // own, to keep the loop above within the registers.
  for (int j = 0; j < frames; ++j) {
    for (int h = 0; h < 2; ++h) vpw[h] += vps[h];
  }
  for (int h = 0; h < 2; ++h) {
    std::memcpy(phase + 4 * h, &vp[h], sizeof(Float4));
    std::memcpy(next + 4 * h, &vn[h], sizeof(Float4));
    std::memcpy(f + 4 * h, &vf[h], sizeof(Float4));
    std::memcpy(pw + 4 * h, &vpw[h], sizeof(Float4));
    std::memcpy(amp + 4 * h, &va[h], sizeof(Float4));
  }
  for (int l = 0; l < Count; ++l) {
    StagesPartialOsc& o = oscs[l];
    o.phase = phase[l];
    o.next_sample = next[l];
    o.frequency = f[l];
    o.pulse_width = pw[l];
    amplitudes[l] = amp[l];
  }
}

}  // namespace

void StagesMixSineLanes(StagesPartialOsc* oscs, const float* frequencies, float* amplitudes,
                        const float* targets, int count, float* sum, int frames) {
  // Returning here avoids dividing by a zero frame count.
  if (frames < 1) return;
  if (count == 5) MixSineLanes<5>(oscs, frequencies, amplitudes, targets, sum, frames);
  if (count == 6) MixSineLanes<6>(oscs, frequencies, amplitudes, targets, sum, frames);
}

void StagesPartialOsc::RenderSaw(float target, float* out, int frames) {
  const float centre = 0.5f;
  Glide(*this, target, &centre, out, frames, [](StagesPartialOsc& o, float f, float) {
    float self = o.next_sample;
    if (o.phase >= 1.0f) {
      o.phase -= 1.0f;
      // t is the fraction of a sample by which the phase passed the wrap. For example, at t = 0.5,
      // 0.125 is taken from this sample and 0.125 is added to the next.
      const float t = o.phase / f;
      self -= 0.5f * t * t;
      o.next_sample = o.phase + 0.5f * (1.0f - t) * (1.0f - t);
    } else {
      o.next_sample = o.phase;
    }
    // Maps the 0..1 ramp to -1..1.
    return 2.0f * self - 1.0f;
  });
}

void StagesPartialOsc::RenderPulse(float target, float width, float* out, int frames) {
  Glide(*this, target, &width, out, frames, [](StagesPartialOsc& o, float f, float pw) {
    // The clamp keeps each edge at least two samples away from the wrap.
    const float w = std::clamp(pw, 2.0f * f, 1.0f - 2.0f * f);
    float self = o.next_sample;
    float correction = 0.0f;
    // high records which side of w the phase was on, so a change means the rising edge was crossed
    // during this step.
    if ((o.phase >= w) != o.high) {
      o.high = o.phase >= w;
      const float t = (o.phase - w) / f;
      self += 0.5f * t * t;
      correction = -0.5f * (1.0f - t) * (1.0f - t);
    }
    if (o.phase >= 1.0f) {
      o.phase -= 1.0f;
      // After a wrap the phase is below f, and the clamped w is at least 2f, so the phase is
      // always on the low side.
      o.high = false;
      const float t = o.phase / f;
      self -= 0.5f * t * t;
      correction += 0.5f * (1.0f - t) * (1.0f - t);
    }
    o.next_sample = (o.phase >= w ? 1.0f : 0.0f) + correction;
    return 2.0f * self - 1.0f;
  });
}

void StagesPartialOsc::RenderTriangle(float target, float* out, int frames) {
  Glide(*this, target, nullptr, out, frames, [](StagesPartialOsc& o, float f, float) {
    float self = o.next_sample;
    float correction = 0.0f;
    // high marks the rising half. The ramp 0..2 moves by 2f per sample, so the slope flips by 4f
    // at each corner, and that scales the corrections.
    if ((o.phase < 0.5f) != o.high) {
      o.high = o.phase < 0.5f;
      const float t = (o.phase - 0.5f) / (2.0f * f);
      self -= 4.0f * f * CornerA(t);
      correction = -4.0f * f * CornerB(t);
    }
    if (o.phase >= 1.0f) {
      o.phase -= 1.0f;
      o.high = true;
      const float t = o.phase / (2.0f * f);
      self += 4.0f * f * CornerA(t);
      correction += 4.0f * f * CornerB(t);
    }
    // The rising half runs 2 * phase from 0 to 1 and the falling half runs 2 - 2 * phase from 1
    // back to 0. The final 2 * self - 1 maps this to -1..1.
    o.next_sample = (o.high ? 2.0f * o.phase : 2.0f - 2.0f * o.phase) + correction;
    return 2.0f * self - 1.0f;
  });
}

}  // namespace fent
