#include "modules/elements/ElementsSampleSynth.h"

#include <cmath>
#include <vector>

#include "modules/elements/ElementsSamples.h"

namespace fent::elements {
namespace {

constexpr double kRate = 32000.0;
constexpr double kTwoPi = 6.283185307179586;

// Our own noise source, so the sounds never depend on the audio threads'.
struct Noise {
  uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// Resonant band-pass (two-pole) for shaping noise.
struct Resonator {
  double b0 = 0, a1 = 0, a2 = 0, y1 = 0, y2 = 0;
  Resonator(double hz, double q) {
    const double w = kTwoPi * hz / kRate;
    const double r = std::exp(-w / (2.0 * q));
    a1 = 2.0 * r * std::cos(w);
    a2 = -r * r;
    b0 = (1.0 - r * r) * 0.5;
  }
  double Process(double x) {
    const double y = b0 * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

void Normalise(const double* x, int16_t* out, int n, double peak_target) {
  double peak = 1e-9;
  for (int i = 0; i < n; ++i) peak = std::fmax(peak, std::fabs(x[i]));
  const double g = peak_target * 32767.0 / peak;
  for (int i = 0; i < n; ++i) {
    const double v = std::round(x[i] * g);
    out[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v)));
  }
}

// A breath: noise through three soft vocal-tract resonances, with a slow
// swell of a few breaths and a flutter, so grains taken anywhere differ.
void MakeBreath(int16_t* breath) {
  std::vector<double> x(kBreathLength);
  Noise noise{0x5EED1234u};
  Resonator formants[3] = {Resonator(620.0, 2.5), Resonator(1250.0, 3.0), Resonator(2700.0, 4.0)};
  double low = 0.0;
  for (int i = 0; i < kBreathLength; ++i) {
    const double t = i / kRate;
    const double swell = 0.55 + 0.45 * std::sin(kTwoPi * 0.9 * t - 1.2) * std::sin(kTwoPi * 0.37 * t + 0.4);
    const double flutter = 1.0 + 0.15 * std::sin(kTwoPi * 7.3 * t);
    const double n = noise.Next();
    low += 0.08 * (n - low);
    const double voiced = formants[0].Process(n) + 0.7 * formants[1].Process(n) + 0.35 * formants[2].Process(n);
    x[i] = (voiced + 0.3 * low + 0.05 * n) * swell * flutter;
  }
  Normalise(x.data(), breath, kBreathLength, 0.7);
}

// One percussion sound: a click, a noise burst through resonances and a few
// decaying partials, each with its own decay.
struct Hit {
  double partials[4];      // Hz (0 = none)
  double partial_decay;    // seconds to -60 dB
  double noise_hz, noise_q;
  double noise_decay;      // seconds to -60 dB
  double noise_level;
  double click;            // level of the initial click
  double rattle_hz;        // amplitude flutter of the noise (0 = none)
};

void MakeHit(const Hit& h, int16_t* percussion, int start, int length, uint32_t seed) {
  std::vector<double> x(static_cast<size_t>(length));
  Noise noise{seed};
  Resonator body(h.noise_hz, h.noise_q);
  const double partial_k = std::log(1000.0) / (h.partial_decay * kRate);
  const double noise_k = std::log(1000.0) / (h.noise_decay * kRate);
  for (int i = 0; i < length; ++i) {
    const double t = i / kRate;
    const double fade_in = std::fmin(1.0, i / 8.0);
    const double fade_out = std::fmin(1.0, (length - 1 - i) / 256.0);
    double tone = 0.0;
    for (int p = 0; p < 4; ++p) {
      if (h.partials[p] > 0.0) tone += std::sin(kTwoPi * h.partials[p] * t + p) / (1.0 + p);
    }
    tone *= std::exp(-partial_k * i);
    double rattle = 1.0;
    if (h.rattle_hz > 0.0) rattle = 0.5 + 0.5 * std::fabs(std::sin(kTwoPi * h.rattle_hz * t));
    const double hiss = body.Process(noise.Next()) * h.noise_level * std::exp(-noise_k * i) * rattle;
    const double click = i < 24 ? h.click * (1.0 - i / 24.0) * (i % 2 ? -1.0 : 1.0) : 0.0;
    x[i] = (tone + hiss * 8.0 + click) * fade_in * fade_out;
  }
  Normalise(x.data(), percussion + start, length, 0.85);
}

void MakePercussion(int16_t* percussion) {
  // From soft and woody to bright and metallic, as the mallet knob sweeps.
  const Hit hits[kPercussionSounds] = {
      {{180.0, 410.0, 0.0, 0.0}, 0.45, 900.0, 1.5, 0.25, 0.6, 0.5, 0.0},        // felt on a box
      {{0.0, 0.0, 0.0, 0.0}, 0.05, 2500.0, 1.2, 0.08, 1.0, 1.0, 0.0},           // a tap of a stick
      {{620.0, 1710.0, 0.0, 0.0}, 0.25, 1800.0, 3.0, 0.06, 0.5, 0.8, 0.0},      // a wooden block
      {{95.0, 151.0, 240.0, 0.0}, 0.9, 400.0, 1.0, 0.5, 0.4, 0.4, 0.0},         // a hand drum
      {{0.0, 0.0, 0.0, 0.0}, 0.05, 5200.0, 0.9, 0.6, 1.0, 0.6, 23.0},           // a shaker
      {{1320.0, 3170.0, 5230.0, 0.0}, 0.3, 6000.0, 2.0, 0.1, 0.3, 0.7, 0.0},    // a small bell
      {{0.0, 0.0, 0.0, 0.0}, 0.05, 3500.0, 1.5, 0.3, 1.0, 0.9, 41.0},           // a scrape
      {{210.0, 530.0, 990.0, 1760.0}, 0.35, 3000.0, 2.5, 0.12, 0.5, 1.0, 0.0},  // a metal pan
      {{2400.0, 4100.0, 6900.0, 0.0}, 0.32, 8000.0, 1.2, 0.2, 0.6, 1.0, 0.0},   // a cymbal tip
  };
  for (int s = 0; s < kPercussionSounds; ++s) {
    const int start = static_cast<int>(kPercussionStart[s]);
    const int length = static_cast<int>(kPercussionStart[s + 1] - kPercussionStart[s]);
    MakeHit(hits[s], percussion, start, length, 0xC0FFEEu + 977u * static_cast<uint32_t>(s));
  }
}

}  // namespace

void SynthesizeBreath(int16_t* out) { MakeBreath(out); }
void SynthesizePercussion(int16_t* out) { MakePercussion(out); }

}  // namespace fent::elements
