// Makes the constant tables of the braids oscillators: pitch and delay steps,
// sine, fold and saturation curves, filter coefficients, formant grids, the
// physical-model curves, the drum resonator tables and the 256-wave 8-bit wave
// bank with its index lists. Curves known only at every 16th entry are drawn
// through those points with a smooth (monotone where the curve is monotone)
// cubic. Everything is computed from fixed numbers, so the output is the same
// on every run.
//
//   fent_make_braids_tables <folder>   (writes BraidsTables.cpp and
//                                       BraidsWaveData.cpp into the folder)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 96000.0;

double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// ---- Output ------------------------------------------------------------------

struct Writer {
  FILE* f;
  template <typename T>
  void Table(const char* type, const char* name, const std::vector<T>& v) {
    std::fprintf(f, "const %s %s[%zu] = {", type, name, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      if (i % 12 == 0) std::fprintf(f, "\n   ");
      std::fprintf(f, " %lld,", static_cast<long long>(v[i]));
    }
    std::fprintf(f, "\n};\n\n");
  }
};

template <typename T>
std::vector<T> Rounded(const std::vector<double>& v, double lo, double hi) {
  std::vector<T> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<T>(std::clamp(std::lround(v[i]), std::lround(lo), std::lround(hi)));
  return out;
}

// ---- Curves through points at every 16th entry --------------------------------

// Fritsch-Carlson monotone cubic (monotone=true) or Catmull-Rom through 17
// points at x = 0, 16, ..., 256; 257 values.
std::vector<double> Through(const std::vector<double>& y, bool monotone) {
  const int n = static_cast<int>(y.size());
  std::vector<double> d(n - 1), m(n);
  for (int i = 0; i < n - 1; ++i) d[i] = y[i + 1] - y[i];
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  for (int i = 1; i < n - 1; ++i) m[i] = 0.5 * (d[i - 1] + d[i]);
  if (monotone) {
    for (int i = 0; i < n - 1; ++i) {
      if (d[i] == 0.0) {
        m[i] = m[i + 1] = 0.0;
        continue;
      }
      const double a = m[i] / d[i], b = m[i + 1] / d[i];
      if (a < 0.0) m[i] = 0.0;
      if (b < 0.0) m[i + 1] = 0.0;
      const double s = a * a + b * b;
      if (s > 9.0) {
        const double t = 3.0 / std::sqrt(s);
        m[i] = t * a * d[i];
        m[i + 1] = t * b * d[i];
      }
    }
  }
  std::vector<double> out(257);
  for (int x = 0; x <= 256; ++x) {
    const int i = std::min(x / 16, n - 2);
    const double t = (x - 16.0 * i) / 16.0;
    const double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
    const double h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
    out[x] = h00 * y[i] + h10 * m[i] + h01 * y[i + 1] + h11 * m[i + 1];
  }
  return out;
}

// ---- Wave bank -------------------------------------------------------------------

double Frac(double x) { return x - std::floor(x); }

// One single-cycle wave of a family at morph position m (0..1), x in [0, 1).
double FamilyWave(int family, double m, double x, const std::vector<double>& random_a,
                  const std::vector<double>& random_b) {
  const double tau = 2.0 * kPi;
  switch (family) {
    case 0: {  // sine growing into a saw, harmonic by harmonic
      double s = 0.0;
      const double top = 1.0 + m * 31.0;
      for (int n = 1; n <= 32; ++n) {
        const double g = std::clamp(top - (n - 1), 0.0, 1.0);
        s += g * std::sin(tau * n * x) / n;
      }
      return s;
    }
    case 1:  // saw to square
      return (1.0 - m) * (1.0 - 2.0 * x) + m * (x < 0.5 ? 1.0 : -1.0);
    case 2: {  // square narrowing to a thin pulse
      const double width = 0.5 - 0.44 * m;
      return x < width ? 1.0 : -1.0;
    }
    case 3: {  // triangle folding over itself
      const double tri = x < 0.5 ? 4.0 * x - 1.0 : 3.0 - 4.0 * x;
      return std::sin(0.5 * kPi * tri * (1.0 + 4.0 * m));
    }
    case 4:  // sine driven into a wavefolder
      return std::sin(0.5 * kPi * (1.0 + 6.0 * m) * std::sin(tau * x));
    case 5:  // hard-synced saw, slave rising to two and a half times the master
      return 1.0 - 2.0 * Frac(x * (1.0 + 1.5 * m));
    case 6:  // hard-synced sine, faded out before the reset
      return std::sin(tau * x * (1.0 + 2.0 * m)) * (1.0 - x);
    case 7:  // formant burst sweeping up the harmonics
      return std::sin(tau * (1.0 + 3.0 * m) * x) * (0.5 - 0.5 * std::cos(tau * x));
    case 8: {  // bent phase: the first half of the cosine squeezed
      const double k = 0.5 - 0.47 * m;
      const double p = x < k ? 0.5 * x / k : 0.5 + 0.5 * (x - k) / (1.0 - k);
      return -std::cos(tau * p);
    }
    case 9: {  // drawbar organ: from flute stops to a full register
      const int h[6] = {1, 2, 3, 4, 6, 8};
      const double a[6] = {1.0, 0.5, 0.0, 0.2, 0.0, 0.0};
      const double b[6] = {1.0, 0.8, 0.7, 0.6, 0.5, 0.5};
      double s = 0.0;
      for (int i = 0; i < 6; ++i) s += (a[i] + (b[i] - a[i]) * m) * std::sin(tau * h[i] * x);
      return s;
    }
    case 10:  // two-operator FM, ratio 2, index rising
      return std::sin(tau * x + 4.0 * m * std::sin(2.0 * tau * x));
    case 11:  // two-operator FM, ratio 3
      return std::sin(tau * x + 3.0 * m * std::sin(3.0 * tau * x));
    case 12: {  // sine losing resolution
      const double levels = 16.0 - 14.0 * m;
      return std::round(std::sin(tau * x) * levels) / levels;
    }
    case 13: {  // drifting between two fixed random spectra
      double s = 0.0;
      for (int n = 1; n <= 24; ++n) {
        const double g = (1.0 - m) * random_a[n] + m * random_b[n];
        s += g * std::sin(tau * n * x + random_a[n + 32] * tau) / std::pow(n, 0.7);
      }
      return s;
    }
    case 14: {  // vowel-like spectra: two formant humps moving
      const double f1 = 3.0 + 3.0 * m, f2 = 8.0 + 10.0 * m;
      double s = 0.0;
      for (int n = 1; n <= 28; ++n) {
        const double g = std::exp(-0.5 * (n - f1) * (n - f1)) +
                         0.6 * std::exp(-0.125 * (n - f2) * (n - f2)) + 0.05;
        s += g * std::sin(tau * n * x);
      }
      return s;
    }
    default: {  // sine driven into saturation
      const double g = 1.0 + 19.0 * m * m;
      return std::tanh(g * std::sin(tau * x)) / std::tanh(g);
    }
  }
}

// 128 bytes (and the guard) of a wave, band-limited to 32 harmonics with a
// gentle taper from the 16th, DC removed, peak at +-127 around 128.
std::vector<uint8_t> MakeWave(int family, double m, const std::vector<double>& ra,
                              const std::vector<double>& rb) {
  constexpr int kFine = 4096;
  std::vector<double> fine(kFine);
  for (int i = 0; i < kFine; ++i) fine[i] = FamilyWave(family, m, (i + 0.5) / kFine, ra, rb);
  std::vector<double> re(33, 0.0), im(33, 0.0);
  for (int n = 1; n <= 32; ++n) {
    for (int i = 0; i < kFine; ++i) {
      const double a = 2.0 * kPi * n * (i + 0.5) / kFine;
      re[n] += fine[i] * std::cos(a);
      im[n] += fine[i] * std::sin(a);
    }
    const double taper = n <= 16 ? 1.0 : 0.5 + 0.5 * std::cos(kPi * (n - 16) / 17.0);
    re[n] *= taper * 2.0 / kFine;
    im[n] *= taper * 2.0 / kFine;
  }
  std::vector<double> wave(128);
  double peak = 1e-9;
  for (int i = 0; i < 128; ++i) {
    double s = 0.0;
    for (int n = 1; n <= 32; ++n) {
      const double a = 2.0 * kPi * n * i / 128.0;
      s += re[n] * std::cos(a) + im[n] * std::sin(a);
    }
    wave[i] = s;
    peak = std::max(peak, std::fabs(s));
  }
  std::vector<uint8_t> bytes(129);
  for (int i = 0; i < 128; ++i) {
    bytes[i] = static_cast<uint8_t>(std::clamp(std::lround(128.0 + 127.0 * wave[i] / peak), 1L, 255L));
  }
  bytes[128] = bytes[0];
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fent_make_braids_tables <folder>\n");
    return 1;
  }
  const std::string folder = argv[1];
  FILE* f = std::fopen((folder + "/BraidsTables.cpp").c_str(), "w");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
    return 1;
  }
  Writer w{f};
  std::fprintf(f,
               "// Generated by tools/MakeBraidsTables.cpp; run it again instead of editing.\n"
               "#include \"modules/braids/tables/BraidsTables.h\"\n\nnamespace fent {\n\n");

  // Pitch and delay across the top octave.
  {
    std::vector<uint32_t> inc(97), delay(97);
    for (int i = 0; i < 97; ++i) {
      const double hz = NoteHz((14848.0 + 16.0 * i) / 128.0);
      inc[i] = static_cast<uint32_t>(std::floor(8589934592.0 * hz / kRate));
      delay[i] = static_cast<uint32_t>(std::floor(134217728.0 * kRate / hz));
    }
    w.Table("uint32_t", "BraidsPitchIncrements", inc);
    w.Table("uint32_t", "BraidsDelayTable", delay);
  }

  // Sine starting at its minimum, with its end points and peak pinned.
  {
    std::vector<double> s(257);
    for (int i = 0; i < 257; ++i) s[i] = 127.0 - 32639.5 * std::cos(2.0 * kPi * i / 256.0);
    auto t = Rounded<int16_t>(s, -32768, 32767);
    t[0] = t[256] = -32512;
    t[128] = 32766;
    w.Table("int16_t", "BraidsSineTable", t);
  }

  w.Table("int16_t", "BraidsSineFoldCurve",
          Rounded<int16_t>(Through({-32766, -31416, -29273, -25696, -20079, -12652, -5292, -844, 0, 844,
                                    5292, 12652, 20079, 25696, 29273, 31416, 32682},
                                   true),
                           -32767, 32767));
  w.Table("int16_t", "BraidsTriangleFoldCurve",
          Rounded<int16_t>(Through({-78, 1526, 30122, 16727, -32766, 32257, -12587, -30855, -78, 30700,
                                    12431, -32412, 32610, -16883, -30278, -1682, 19915},
                                   false),
                           -32767, 32767));

  // Pulse trains: cosine sums of equal harmonics, shaded at the top.
  {
    const int counts[15] = {128, 128, 128, 128, 128, 128, 128, 81, 51, 32, 20, 12, 8, 5, 1};
    std::fprintf(f, "const int16_t BraidsPulseTrains[15][257] = {\n");
    for (int k = 0; k < 15; ++k) {
      std::vector<double> v(257);
      double peak = 0.0;
      for (int i = 0; i < 257; ++i) {
        double s = 0.0;
        for (int n = 1; n <= counts[k]; ++n) {
          // Waves 0..6 roll off harder and harder; the shorter ones fade their
          // last few harmonics so that neighbours blend without a jump.
          double g = 1.0;
          if (k < 7) g = std::exp(-static_cast<double>(k) * (n - 1) / 96.0);
          const double edge = counts[k] - n;
          if (counts[k] > 1 && edge < 3.0) g *= 0.4 + 0.2 * edge;
          s += g * std::cos(2.0 * kPi * n * i / 256.0);
        }
        v[i] = s;
        peak = std::max(peak, std::fabs(s));
      }
      for (double& x : v) x *= 32767.0 / peak;
      const auto t = Rounded<int16_t>(v, -32767, 32767);
      std::fprintf(f, "  {");
      for (int i = 0; i < 257; ++i) std::fprintf(f, "%s%d,", i % 12 == 0 ? "\n    " : " ", t[i]);
      std::fprintf(f, "\n  },\n");
    }
    std::fprintf(f, "};\n\n");
  }

  // Filter frequency by cutoff note, capped where the filter stays stable.
  {
    std::vector<double> v(257);
    for (int i = 0; i < 257; ++i) {
      v[i] = i < 127 ? std::floor(65536.0 * std::sin(kPi * NoteHz(i) / kRate)) : 25078.0;
      v[i] = std::min(v[i], 25078.0);
    }
    w.Table("uint16_t", "BraidsSvfFrequency", Rounded<uint16_t>(v, 0, 65535));
  }
  w.Table("uint16_t", "BraidsSvfDamping",
          Rounded<uint16_t>(Through({65534, 32893, 26717, 22577, 19373, 16725, 14449, 12442, 10639, 8999,
                                     7490, 6090, 4783, 3555, 2396, 1298, 253},
                                    true),
                            0, 65535));
  w.Table("int16_t", "BraidsSaturation",
          Rounded<int16_t>(Through({-32766, -31996, -30765, -28832, -25886, -21588, -15707, -8324, 0,
                                    8325, 15707, 21588, 25886, 28832, 30765, 31996, 32728},
                                   true),
                           -32767, 32767));
  {
    std::vector<double> v(257);
    for (int i = 0; i < 257; ++i) v[i] = 32766.0 * std::tanh((i - 128) / 16.0);
    w.Table("int16_t", "BraidsMorphSaturation", Rounded<int16_t>(v, -32766, 32766));
  }

  // VOSIM window: a quick rise over the first 16 entries, then the given fall.
  {
    auto v = Through({0, 65534, 64770, 62602, 59124, 54490, 48902, 42606, 35879, 29014, 22315, 16074,
                      10566, 6032, 2671, 632, 0},
                     false);
    for (int i = 0; i <= 16; ++i) v[i] = 65534.0 * (0.5 - 0.5 * std::cos(kPi * i / 16.0));
    for (int i = 16; i <= 256; ++i) v[i] = std::clamp(v[i], 0.0, 65534.0);
    w.Table("uint16_t", "BraidsVosimWindow", Rounded<uint16_t>(v, 0, 65534));
  }

  // 4-bit formant oscillators: 16 steps x 16 levels.
  {
    const int sine_peaks[16] = {0, 5, 6, 7, 8, 10, 12, 15, 17, 21, 25, 30, 36, 44, 53, 63};
    const int square_peaks[16] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 8, 9, 11, 13, 16};
    std::vector<int16_t> s(256), q(256);
    for (int step = 0; step < 16; ++step) {
      for (int level = 0; level < 16; ++level) {
        s[16 * step + level] = static_cast<int16_t>(std::lround(sine_peaks[level] * std::sin(2.0 * kPi * step / 16.0)));
        q[16 * step + level] = static_cast<int16_t>(step < 8 ? square_peaks[level] : -square_peaks[level]);
      }
    }
    w.Table("int16_t", "BraidsFormantSine", s);
    w.Table("int16_t", "BraidsFormantSquare", q);
  }

  // Sung-vowel formants: rows are voices from bass to soprano, columns the
  // vowels a, e, i, o, u; five formants each (Hz) with their levels (dB).
  {
    const double hz[5][5][5] = {
        {{600, 1040, 2250, 2450, 2750}, {400, 1620, 2400, 2800, 3100}, {250, 1750, 2600, 3050, 3340},
         {400, 750, 2400, 2600, 2900}, {350, 600, 2400, 2675, 2950}},
        {{650, 1080, 2650, 2900, 3250}, {400, 1700, 2600, 3200, 3580}, {290, 1870, 2800, 3250, 3540},
         {400, 800, 2600, 2800, 3000}, {350, 600, 2700, 2900, 3300}},
        {{660, 1120, 2750, 3000, 3350}, {440, 1800, 2700, 3000, 3300}, {270, 1850, 2900, 3350, 3590},
         {430, 820, 2700, 3000, 3300}, {370, 630, 2750, 3000, 3400}},
        {{800, 1150, 2800, 3500, 4950}, {400, 1600, 2700, 3300, 4950}, {350, 1700, 2700, 3700, 4950},
         {450, 800, 2830, 3500, 4950}, {325, 700, 2530, 3500, 4950}},
        {{800, 1150, 2900, 3900, 4950}, {350, 2000, 2800, 3600, 4950}, {270, 2140, 2950, 3900, 4950},
         {450, 800, 2830, 3800, 4950}, {325, 700, 2700, 3800, 4950}},
    };
    const double db[5][5][5] = {
        {{0, -7, -9, -9, -20}, {0, -12, -9, -12, -18}, {0, -30, -16, -22, -28}, {0, -11, -21, -20, -40},
         {0, -20, -32, -28, -36}},
        {{0, -6, -7, -8, -22}, {0, -14, -12, -14, -20}, {0, -15, -18, -20, -30}, {0, -10, -12, -12, -26},
         {0, -20, -17, -14, -26}},
        {{0, -6, -23, -24, -38}, {0, -14, -18, -20, -20}, {0, -24, -24, -36, -36}, {0, -10, -26, -22, -34},
         {0, -20, -23, -30, -34}},
        {{0, -4, -20, -36, -60}, {0, -24, -30, -35, -60}, {0, -20, -30, -36, -60}, {0, -9, -16, -28, -55},
         {0, -12, -30, -40, -64}},
        {{0, -6, -32, -20, -50}, {0, -20, -15, -40, -56}, {0, -12, -26, -26, -44}, {0, -11, -22, -22, -50},
         {0, -16, -35, -40, -60}},
    };
    std::vector<int16_t> pos(125), amp(125);
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c)
        for (int k = 0; k < 5; ++k) {
          const int i = 25 * r + 5 * c + k;
          pos[i] = static_cast<int16_t>(std::floor(128.0 * (69.0 + 12.0 * std::log2(hz[r][c][k] / 440.0))));
          amp[i] = static_cast<int16_t>(std::max(10.0, std::floor(16384.0 * std::pow(10.0, db[r][c][k] / 20.0))));
        }
    w.Table("int16_t", "BraidsFofFormants", pos);
    w.Table("int16_t", "BraidsFofAmplitudes", amp);
  }

  // Bowed string: bow speed rising over 30 ms (at 48 kHz) to a plateau.
  {
    std::vector<double> v(721);
    for (int i = 0; i < 721; ++i) {
      const double t = i / 720.0;
      v[i] = 4000.0 * (1.0 - std::exp(-4.0 * t)) / (1.0 - std::exp(-4.0));
    }
    w.Table("uint16_t", "BraidsBowEnvelope", Rounded<uint16_t>(v, 0, 65535));
  }
  // Friction: the string sticks (reflection near 1) at small slip speeds and
  // slides (reflection falling steeply) above.
  {
    std::vector<double> v(257);
    for (int i = 0; i < 257; ++i) {
      const double x = i / 64.0;
      v[i] = 32767.0 * std::min(1.0, std::pow(x + 0.75, -4.0));
    }
    w.Table("uint16_t", "BraidsBowFriction", Rounded<uint16_t>(v, 0, 65535));
  }
  // Loss filter: one-pole coefficient out of 4096 whose cutoff follows the
  // note a few octaves above it (at 48 kHz), brighter for high notes.
  {
    std::vector<double> v(128);
    for (int n = 0; n < 128; ++n) {
      const double fc = std::min(NoteHz(n) * 4.0, 16000.0);
      v[n] = 4096.0 * (1.0 - std::exp(-2.0 * kPi * fc / 48000.0));
    }
    w.Table("uint16_t", "BraidsLossFilter", Rounded<uint16_t>(v, 1, 4095));
  }
  // Breath: pressure rising over 7.5 ms (at 48 kHz) to where the jet sits in
  // the middle of its nonlinearity.
  {
    std::vector<double> v(361);
    for (int i = 0; i < 361; ++i) {
      const double t = i / 360.0;
      v[i] = 16384.0 * (1.0 - std::exp(-5.0 * t)) / (1.0 - std::exp(-5.0));
    }
    w.Table("uint16_t", "BraidsBreathEnvelope", Rounded<uint16_t>(v, 0, 65535));
  }
  // Jet: a cubic x (x^2 - 1) around the middle entry, clipped.
  {
    std::vector<double> v(257);
    for (int i = 0; i < 257; ++i) {
      const double x = (i - 128) / 128.0 * 1.6;
      v[i] = 32767.0 * std::clamp(x * (x * x - 1.0), -1.0, 1.0);
    }
    w.Table("int16_t", "BraidsJetTable", Rounded<int16_t>(v, -32767, 32767));
  }

  // Two-pole resonators computed at 48 kHz: 2 cos(w) x 32768 as the pole,
  // and an input gain that keeps the ring level even across the keyboard.
  {
    std::vector<double> pole(129), gain(129);
    for (int n = 0; n < 129; ++n) {
      const double wv = 2.0 * kPi * std::min(NoteHz(n), 11000.0) / 48000.0;
      pole[n] = 65536.0 * std::cos(wv);
      gain[n] = 65535.0 * std::min(1.0, 0.1 * std::sin(wv));
    }
    w.Table("uint16_t", "BraidsResonatorPole", Rounded<uint16_t>(pole, 0, 65535));
    w.Table("uint16_t", "BraidsResonatorGain", Rounded<uint16_t>(gain, 0, 65535));
  }
  // Filtered noise: the gain numerator falls as the resonance rises.
  {
    std::vector<double> v(257);
    const auto damping = Through({65534, 32893, 26717, 22577, 19373, 16725, 14449, 12442, 10639, 8999,
                                  7490, 6090, 4783, 3555, 2396, 1298, 253},
                                 true);
    for (int i = 0; i < 257; ++i) v[i] = std::min(65535.0, 1.5 * damping[i] + 200.0);
    w.Table("uint16_t", "BraidsNoiseGain", Rounded<uint16_t>(v, 0, 65535));
  }
  // Grains from 120 ms (TIMBRE 0) down to 4 ms, in envelope steps / 8.
  {
    std::vector<double> v(257);
    for (int i = 0; i < 257; ++i) {
      const double ms = 120.0 * std::pow(4.0 / 120.0, i / 256.0);
      // The window occupies the first half of the 2^24 envelope.
      v[i] = 8388608.0 / (ms * 96.0) / 8.0;
    }
    w.Table("uint16_t", "BraidsGrainRate", Rounded<uint16_t>(v, 1, 65535));
  }
  {
    std::vector<double> v(513, 0.0);
    for (int i = 0; i <= 128; ++i) v[i] = 16383.5 * (1.0 - std::cos(2.0 * kPi * i / 128.0));
    w.Table("uint16_t", "BraidsGrainWindow", Rounded<uint16_t>(v, 0, 32767));
  }
  std::fprintf(f, "}  // namespace fent\n");
  std::fclose(f);

  // ---- Wave bank ----
  f = std::fopen((folder + "/BraidsWaveData.cpp").c_str(), "w");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
    return 1;
  }
  w.f = f;
  std::fprintf(f,
               "// Generated by tools/MakeBraidsTables.cpp; run it again instead of editing.\n"
               "// 16 families of 16 single-cycle waves; each family morphs smoothly from\n"
               "// its first wave to its last.\n"
               "#include \"modules/braids/tables/BraidsTables.h\"\n\nnamespace fent {\n\n");
  std::vector<double> ra(64), rb(64);
  uint32_t seed = 0x5EED1234u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  for (int i = 0; i < 64; ++i) ra[i] = next();
  for (int i = 0; i < 64; ++i) rb[i] = next();
  std::vector<uint8_t> bank;
  for (int family = 0; family < 16; ++family) {
    for (int j = 0; j < 16; ++j) {
      const auto wave = MakeWave(family, j / 15.0, ra, rb);
      bank.insert(bank.end(), wave.begin(), wave.end());
    }
  }
  w.Table("uint8_t", "BraidsWaveBank", bank);

  // Banks: the 16 families, then three tours across them and a short one.
  std::fprintf(f, "const BraidsWavetableBank BraidsWavetableBanks[20] = {\n");
  for (int b = 0; b < 20; ++b) {
    int count = 16;
    int waves[17];
    if (b < 16 && b != 11) {
      for (int i = 0; i < 17; ++i) waves[i] = 16 * b + std::min(i, 15);
    } else if (b == 11) {
      count = 8;
      for (int i = 0; i < 17; ++i) waves[i] = 176 + 2 * std::min(i, 7) + (i >= 8 ? 1 : 0);
    } else if (b == 16) {
      count = 8;  // the first wave of every second family
      for (int i = 0; i < 17; ++i) waves[i] = 32 * std::min(i, 7);
    } else if (b == 17) {  // the last wave of every family
      for (int i = 0; i < 17; ++i) waves[i] = 16 * std::min(i, 15) + 15;
    } else if (b == 18) {  // the middle wave of every family
      for (int i = 0; i < 17; ++i) waves[i] = 16 * std::min(i, 15) + 8;
    } else {
      count = 4;
      const int tail[5] = {252, 253, 254, 255, 254};
      for (int i = 0; i < 17; ++i) waves[i] = tail[std::min(i, 4)];
    }
    std::fprintf(f, "    {%d, {", count);
    for (int i = 0; i < 17; ++i) std::fprintf(f, "%d%s", waves[i], i < 16 ? ", " : "");
    std::fprintf(f, "}},\n");
  }
  std::fprintf(f, "};\n\n");

  // Map: row = family, column = position in the family.
  std::vector<uint8_t> map(256);
  for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
  w.Table("uint8_t", "BraidsWaveMap", map);
  // Line: sine -> saw -> square -> thin pulse, then the synced saws.
  std::vector<uint8_t> line(64);
  for (int i = 0; i < 48; ++i) line[i] = static_cast<uint8_t>(i);
  for (int i = 48; i < 64; ++i) line[i] = static_cast<uint8_t>(80 + (i - 48));
  w.Table("uint8_t", "BraidsWaveLine", line);
  std::vector<uint8_t> para(33);
  for (int i = 0; i < 33; ++i) para[i] = static_cast<uint8_t>(std::min(8 * i, 255));
  w.Table("uint8_t", "BraidsParaWaves", para);
  std::fprintf(f, "}  // namespace fent\n");
  std::fclose(f);
  return 0;
}
