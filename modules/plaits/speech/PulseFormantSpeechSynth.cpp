/*
 * Renders a vowel in two stages per block. First, a band-limited sawtooth is differentiated into a
 * pulse train, which is then smoothed and band-passed. Second, five state-variable band-passes,
 * each tuned and weighted by a bilinear blend of four kVowels entries, add their responses to that
 * pulse into formants. The oscillator, smoother and pitch state carry over between calls, so each
 * block continues the last one. Formant coefficients are set once per block, so MORPH and TIMBRE
 * changes take effect in steps at block boundaries.
 */
#include "modules/plaits/speech/PulseFormantSpeechSynth.h"

#include <algorithm>
#include <cmath>

namespace fent::plaits {
namespace {

struct Formant {
  uint8_t note;       // 33 = 55 Hz, 12 per octave
  uint8_t amplitude;  // / 256
};

// [vowel][register][formant]
constexpr Formant kVowels[5][5][5] = {
    {{{74, 255}, {83, 114}, {97, 90}, {98, 90}, {100, 25}},
     {{75, 255}, {84, 128}, {100, 114}, {101, 101}, {103, 20}},
     {{76, 255}, {85, 128}, {100, 18}, {102, 16}, {104, 3}},
     {{79, 255}, {85, 161}, {101, 25}, {104, 4}, {110, 0}},
     {{79, 255}, {85, 128}, {101, 6}, {106, 25}, {110, 0}}},
    {{{67, 255}, {91, 64}, {98, 90}, {101, 64}, {102, 32}},
     {{67, 255}, {92, 51}, {99, 64}, {103, 51}, {105, 25}},
     {{69, 255}, {93, 51}, {100, 32}, {102, 25}, {103, 25}},
     {{67, 255}, {91, 16}, {100, 8}, {103, 4}, {110, 0}},
     {{65, 255}, {95, 25}, {101, 45}, {105, 2}, {110, 0}}},
    {{{59, 255}, {92, 8}, {99, 40}, {102, 20}, {104, 10}},
     {{61, 255}, {94, 45}, {101, 32}, {103, 25}, {105, 8}},
     {{60, 255}, {93, 16}, {101, 16}, {104, 4}, {105, 4}},
     {{65, 255}, {92, 25}, {100, 8}, {105, 4}, {110, 0}},
     {{60, 255}, {96, 64}, {101, 12}, {106, 12}, {110, 1}}},
    {{{67, 255}, {78, 72}, {98, 22}, {99, 25}, {101, 2}},
     {{67, 255}, {79, 80}, {99, 64}, {101, 64}, {102, 12}},
     {{68, 255}, {79, 80}, {100, 12}, {102, 20}, {103, 5}},
     {{69, 255}, {79, 90}, {101, 40}, {104, 10}, {110, 0}},
     {{69, 255}, {79, 72}, {101, 20}, {106, 20}, {110, 0}}},
    {{{65, 255}, {74, 25}, {98, 6}, {100, 10}, {101, 4}},
     {{65, 255}, {74, 25}, {100, 36}, {101, 51}, {103, 12}},
     {{66, 255}, {75, 25}, {100, 18}, {102, 8}, {104, 5}},
     {{63, 255}, {77, 64}, {99, 8}, {104, 2}, {110, 0}},
     {{63, 255}, {77, 40}, {100, 4}, {106, 2}, {110, 0}}},
};

constexpr float kPi = 3.14159265358979f;

// Index and fraction of x (0..1) scaled to 0..3.999.
void Split(float x, int* index, float* fraction) {
  // std::clamp passes NaN through unchanged, so the next test is what turns NaN into 0.
  x = std::clamp(x, 0.0f, 1.0f);
  if (!(x >= 0.0f)) x = 0.0f;
  // Scaling by 3.999 keeps the index at most 3, so index + 1 still lands inside each five-entry
  // axis. For example, x = 0.5 gives 1.9995: index 1, fraction 0.9995.
  const float scaled = 3.999f * x;
  *index = static_cast<int>(scaled);
  *fraction = scaled - static_cast<float>(*index);
}

}  // namespace

void PulseFormantSpeechSynth::Init() {
  // These starting values are what the first Render's oscillator and smoother continue from.
  phase_ = 0.5f;
  carried_ = 0.0f;
  lp_state_ = 1.0f;
  previous_carried_ = 0.0f;
  frequency_ = 0.001f;
  burst_countdown_ = 0;
  for (PlaitsSvf& f : formant_) {
    f.Init();
    // These are placeholders only: every Render sets each formant filter's coefficients before
    // using it.
    f.SetCoefficients(0.01f, 0.05f);
  }
  pulse_shaper_.Init();
  pulse_shaper_.SetCoefficients(0.0524135f, 2.0f);
}

void PulseFormantSpeechSynth::Render(bool burst, float* pulse, float* formants, size_t size,
                                     float f0, float vowel, float register_) {
  // Bursting is decided after the reload. A 24-sample block at a new burst plays as bursting and
  // leaves 2376; a block with the countdown at or below its size is not bursting.
  if (burst) burst_countdown_ = 2400;
  const bool bursting = size < burst_countdown_;
  burst_countdown_ = burst_countdown_ > size ? burst_countdown_ - size : 0;

  float target = bursting ? 0.5f * f0 : f0;
  // The negated test also sends NaN to the floor value. The 0.25 ceiling keeps the phase step well
  // below one cycle per sample.
  if (!(target >= 0.000001f)) target = 0.000001f;
  if (target > 0.25f) target = 0.25f;
  float frequency = frequency_;
  // Pitch glides linearly from the last block's target and reaches the new one on the block's
  // final sample.
  const float frequency_step = (target - frequency) / static_cast<float>(size);

  float phase = phase_;
  float carried = carried_;
  float lp = lp_state_;
  float previous = previous_carried_;
  for (size_t i = 0; i < size; ++i) {
    frequency += frequency_step;
    phase += frequency;
    float correction = 0.0f;
    if (phase >= 1.0f) {
      phase -= 1.0f;
      // t is the part of a sample elapsed since the wrap. The drop is spread over two samples,
      // subtracting 0.5 t squared now and adding 0.5 (1 - t) squared next sample, to limit
      // aliasing.
      const float t = phase / frequency;
      carried -= 0.5f * t * t;
      correction = 0.5f * (1.0f - t) * (1.0f - t);
    }
    // The differentiated sawtooth is a pulse train; low-pass it a little.
    lp += (previous - (carried + lp)) * 0.25f;
    pulse[i] = 4.0f * lp;
    previous = carried;
    // The saw runs one sample late so that the wrap correction can be folded into the next output.
    carried = correction + phase;
  }
  phase_ = phase;
  carried_ = carried;
  lp_state_ = lp;
  previous_carried_ = previous;
  // The target is stored rather than the ramped value; the two agree up to rounding.
  frequency_ = target;

  // The second stage band-passes the smoothed pulse before it excites the formants.
  for (size_t i = 0; i < size; ++i) pulse[i] = 4.0f * pulse_shaper_.ProcessBandPass(pulse[i]);

  int v, r;
  float vf, rf;
  Split(vowel, &v, &vf);
  Split(register_, &r, &rf);
  // Zeroed first because each of the five formants adds into the buffer.
  std::fill(formants, formants + size, 0.0f);
  for (int k = 0; k < 5; ++k) {
    auto mix = [&](int vi, int ri, auto field) {
      return static_cast<float>(kVowels[vi][ri][k].*field);
    };
    auto bilinear = [&](auto field) {
      // a blends the two registers at vowel v, b does the same at vowel v + 1, and vf then blends
      // a with b.
      const float a = mix(v, r, field) + (mix(v, r + 1, field) - mix(v, r, field)) * rf;
      const float b =
          mix(v + 1, r, field) + (mix(v + 1, r + 1, field) - mix(v + 1, r, field)) * rf;
      return a + (b - a) * vf;
    };
    const float note = std::min(bilinear(&Formant::note), 160.0f);
    const float amplitude = bilinear(&Formant::amplitude) / 256.0f;
    // During a burst the first formant's base is halved, which drops it an octave.
    const float base = (k == 0 && bursting) ? 0.0005744445f : 0.001148889f;
    // Note 33 makes the exponent 0, so u equals base, and every 12 notes doubles it.
    const float u = base * std::exp2((note + 95.0f - 128.0f) / 12.0f);
    // This is the same cubic as TanCheap in RingsDsp, turning a frequency into a filter
    // coefficient.
    const float g = u * (kPi + 11.583945f * u * u);
    formant_[k].SetCoefficients(g, 0.05f);
    for (size_t i = 0; i < size; ++i) {
      formants[i] += amplitude * formant_[k].ProcessBandPass(pulse[i]);
    }
  }
}

}  // namespace fent::plaits
