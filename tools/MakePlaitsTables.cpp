// Makes the data tables of the plaits models that follow no single formula:
// the waveshaper curves and the two wavefolder tables, and the 192 integrated
// single-cycle waves of the wavetable, chord and wave-terrain models. Every
// value comes from the fixed numbers below, so the output is the same on
// every run. Writes two C++ sources under the repository root given as the
// argument:
//
//   modules/plaits/dsp/tables/PlaitsWaveshaperTables.cpp
//   modules/plaits/dsp/tables/PlaitsWavetables.cpp
//
//   fent_make_plaits_tables <repository root>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- Waveshaper curves (257 entries, input -1..1 at index 128x + 128) ------

// The S-curve family: x + a sin(2 pi x) / (2 pi). Steepest (slope 1 + a) at
// 0 and at the ends, flattest (1 - a) around +-0.5, passing through +-0.5
// there and through +-1 at the ends.
double SCurve(double x, double a) { return x + a * std::sin(2.0 * kPi * x) / (2.0 * kPi); }

// The bump: odd, 0 at the centre and at the ends with zero slope at all
// three, one extreme of 29125/32767 on each side at x = +-85/128. A raised
// sine over a warped axis puts the extreme there.
double Bump(double x) {
  const double p = std::log(0.5) / std::log(85.0 / 128.0);
  const double u = std::pow(std::fabs(x), p);
  const double s = std::sin(kPi * u);
  return (x < 0.0 ? -1.0 : 1.0) * s * s * (29125.0 / 32767.0);
}

std::vector<int> WaveshaperTable(int which) {
  std::vector<int> t(257);
  for (int i = 0; i < 257; ++i) {
    const double x = (i - 128) / 128.0;
    double v = 0.0;
    switch (which) {
      case 0: v = 32767.0 * SCurve(x, 0.95); break;
      case 1: v = 32767.0 * SCurve(x, 0.5); break;
      case 2: v = 256.0 * (i - 128); break;
      case 3: v = 32767.0 * Bump(x); break;
      default: v = 32767.0 * std::sin(1.5 * kPi * x); break;
    }
    t[i] = static_cast<int>(std::lround(std::clamp(v, -32767.0, 32767.0)));
  }
  return t;
}

// ---- Wavefolders (516 floats, odd about entry 256) -------------------------

// sin(phi(x)) with phi odd and rising, steep at the centre and slowing
// towards the ends, where it reaches turns + 1/4 just beyond x = 1 (entry
// 514): a folder whose output is still climbing into its last peak at the
// edge of the range. end_value is the output at x = 1 (entry 512).
std::vector<float> Folder(double centre_slope, double quarter_turns, double end_value,
                          double overshoot, double sign) {
  const double edge = quarter_turns * kPi / 2.0;         // phase at entry 514
  const double delta = std::acos(std::min(end_value, 1.0));  // edge - phase at x = 1
  const double at_one = edge - delta;
  // phi(x) = at_one * tanh(k x) / tanh(k): solve at_one * k / tanh(k) = slope.
  double lo = 0.001, hi = 20.0;
  for (int i = 0; i < 200; ++i) {
    const double k = 0.5 * (lo + hi);
    (at_one * k / std::tanh(k) < centre_slope ? lo : hi) = k;
  }
  const double k = 0.5 * (lo + hi);
  std::vector<float> t(516);
  for (int i = 0; i < 516; ++i) {
    const double x = (i - 256) / 256.0;
    double phase;
    double gain = 1.0;
    if (std::fabs(x) <= 1.0) {
      phase = at_one * std::tanh(k * x) / std::tanh(k);
    } else {
      // Past the end (positive side only): the last quarter to the peak.
      const double u = std::min((x - 1.0) * 128.0, 1.0);
      phase = at_one + delta * u;
      gain = 1.0 + overshoot * u;
    }
    t[i] = static_cast<float>(sign * gain * std::sin(phase));
  }
  t[256] = 0.0f;
  for (int j = 1; j <= 256; ++j) t[256 - j] = -t[256 + j];
  return t;
}

// ---- Integrated single-cycle waves -----------------------------------------

constexpr int kWaveLength = 128;
constexpr int kHarmonics = 40;

using Spectrum = std::vector<double>;  // sine amplitudes of harmonics 1..kHarmonics

// Harmonics of one cycle of a time function, by a fine discrete transform.
std::vector<std::pair<double, double>> Analyse(const std::vector<double>& cycle) {
  const int n = static_cast<int>(cycle.size());
  std::vector<std::pair<double, double>> h(kHarmonics + 1);
  for (int k = 1; k <= kHarmonics; ++k) {
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * kPi * k * i / n;
      re += cycle[i] * std::cos(a);
      im += cycle[i] * std::sin(a);
    }
    h[k] = {2.0 * re / n, 2.0 * im / n};
  }
  return h;
}

// Resynthesis at 128 samples, with Lanczos' sigma factors on the harmonics
// so that cutting the spectrum off leaves no ringing (and no tall peaks).
std::vector<double> SynthesiseCosSin(const std::vector<std::pair<double, double>>& h) {
  std::vector<double> w(kWaveLength, 0.0);
  for (int i = 0; i < kWaveLength; ++i) {
    for (int k = 1; k <= kHarmonics; ++k) {
      const double a = 2.0 * kPi * k * i / kWaveLength;
      const double x = kPi * k / (kHarmonics + 1);
      const double sigma = std::sin(x) / x;
      w[i] += sigma * (h[k].first * std::cos(a) + h[k].second * std::sin(a));
    }
  }
  return w;
}

std::vector<double> SynthesiseSines(const Spectrum& amplitudes, double phase_step) {
  std::vector<std::pair<double, double>> h(kHarmonics + 1);
  for (int k = 1; k <= kHarmonics; ++k) {
    // Phases spread quadratically: a chirp within the cycle keeps peaky
    // spectra from piling up into one tall spike.
    const double phase = phase_step * (k - 1) * (k - 1);
    h[k] = {amplitudes[k - 1] * std::sin(phase), amplitudes[k - 1] * std::cos(phase)};
  }
  return SynthesiseCosSin(h);
}

// Bank 0: from a sine (x = 0) to bright spectra (x = 1); y takes the even
// harmonics out, from saw-like to square-like.
std::vector<double> HarmonicWave(double x, double y) {
  Spectrum a(kHarmonics);
  const double rolloff = 2.0 + 22.0 * x * x;
  for (int k = 1; k <= kHarmonics; ++k) {
    double v = std::exp(-(k - 1) / rolloff) / std::pow(k, 0.6 + 0.4 * (1.0 - x));
    if (k % 2 == 0) v *= 1.0 - 0.95 * y;
    a[k - 1] = v;
  }
  return SynthesiseSines(a, 0.0);
}

// Bank 1: a fundamental with a formant peak; x moves the formant from the
// 2nd to the 12th harmonic, y widens it and adds a second one.
std::vector<double> FormantWave(double x, double y) {
  Spectrum a(kHarmonics);
  const double centre = 2.0 + 10.0 * x;
  const double width = 1.8 + 3.0 * y;
  const double second = 1.7 * centre + 3.0;
  for (int k = 1; k <= kHarmonics; ++k) {
    const double d1 = (k - centre) / width;
    const double d2 = (k - second) / (1.5 * width);
    a[k - 1] = std::exp(-d1 * d1) + 0.5 * y * std::exp(-d2 * d2) + (k == 1 ? 0.6 : 0.0);
  }
  return SynthesiseSines(a, 0.35);
}

// Bank 2: a sine with some second harmonic (y) through a sine folder whose
// drive rises with x; band-limited to the first harmonics.
std::vector<double> FoldedWave(double x, double y) {
  constexpr int kFine = 2048;
  std::vector<double> cycle(kFine);
  const double drive = 1.0 + 2.5 * x;
  for (int i = 0; i < kFine; ++i) {
    const double t = static_cast<double>(i) / kFine;
    const double s = (std::sin(2.0 * kPi * t) + 0.6 * y * std::sin(4.0 * kPi * t)) /
                     (1.0 + 0.45 * y);
    cycle[i] = std::sin(0.5 * kPi * drive * s);
  }
  return SynthesiseCosSin(Analyse(cycle));
}

// Integrates one zero-mean cycle into the stored form: the loudness of a
// sine of amplitude 1024 per sample of slope (by RMS, peaks held to 0.95 of
// that), the running
// sum centred on 0, held below +-30000; samples 128..131 repeat 0..3.
std::vector<int> Integrate(std::vector<double> w) {
  double mean = 0.0;
  for (double v : w) mean += v;
  mean /= kWaveLength;
  double rms = 0.0;
  for (double& v : w) {
    v -= mean;
    rms += v * v;
  }
  rms = std::sqrt(rms / kWaveLength);
  double peak_slope = 0.0;
  for (double v : w) peak_slope = std::max(peak_slope, std::fabs(v));
  // Equal loudness, except that no slope passes 0.95 of full scale: the
  // models read the waves back to within +-1.
  double scale = rms > 0.0 ? 1024.0 / std::sqrt(2.0) / rms : 0.0;
  if (peak_slope * scale > 0.95 * 1024.0) scale = 0.95 * 1024.0 / peak_slope;
  std::vector<double> sum(kWaveLength);
  double acc = 0.0;
  for (int i = 0; i < kWaveLength; ++i) {
    acc += w[i] * scale;
    sum[i] = acc;
  }
  double centre = 0.0;
  for (double v : sum) centre += v;
  centre /= kWaveLength;
  double peak = 0.0;
  for (double& v : sum) {
    v -= centre;
    peak = std::max(peak, std::fabs(v));
  }
  const double limit = peak > 30000.0 ? 30000.0 / peak : 1.0;
  std::vector<int> out(kWaveLength + 4);
  for (int i = 0; i < kWaveLength; ++i) out[i] = static_cast<int>(std::lround(sum[i] * limit));
  for (int i = 0; i < 4; ++i) out[kWaveLength + i] = out[i];
  return out;
}

std::vector<int> Wave(int index) {
  const int bank = index / 64;
  const double x = (index % 8) / 7.0;
  const double y = (index % 64 / 8) / 7.0;
  switch (bank) {
    case 0: return Integrate(HarmonicWave(x, y));
    case 1: return Integrate(FormantWave(x, y));
    default: return Integrate(FoldedWave(x, y));
  }
}

// ---- Output ----------------------------------------------------------------

void WriteInts(FILE* f, const std::vector<int>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    std::fprintf(f, "%s%d,", i % 12 == 0 ? "\n    " : " ", v[i]);
  }
  std::fprintf(f, "\n");
}

void WriteFloats(FILE* f, const std::vector<float>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(v[i]));
    // A float literal needs a point or an exponent before its suffix.
    const bool plain = std::strpbrk(number, ".e") == nullptr;
    std::fprintf(f, "%s%s%sf,", i % 6 == 0 ? "\n    " : " ", number, plain ? ".0" : "");
  }
  std::fprintf(f, "\n");
}

bool WriteWaveshaperTables(const std::string& root) {
  const std::string path = root + "/modules/plaits/dsp/tables/PlaitsWaveshaperTables.cpp";
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f,
               "// Made by tools/MakePlaitsTables.cpp; run it again rather than editing.\n"
               "#include \"modules/plaits/dsp/tables/PlaitsWaveshaperTables.h\"\n\n"
               "namespace fent::plaits {\n\n"
               "const int16_t kPlaitsWaveshaperTables[kPlaitsWaveshaperCount]"
               "[kPlaitsWaveshaperSize] = {\n");
  for (int t = 0; t < 5; ++t) {
    std::fprintf(f, "  {");
    WriteInts(f, WaveshaperTable(t));
    std::fprintf(f, "  },\n");
  }
  std::fprintf(f, "};\n\nconst float kPlaitsFold[kPlaitsFoldSize] = {");
  WriteFloats(f, Folder(0.078 * 256.0, 5.0, 0.99805, 0.0, 1.0));
  std::fprintf(f, "};\n\nconst float kPlaitsFold2[kPlaitsFoldSize] = {");
  WriteFloats(f, Folder(0.0964 * 256.0, 11.0, 1.0, 0.00137, 1.0));
  std::fprintf(f, "};\n\n}  // namespace fent::plaits\n");
  return std::fclose(f) == 0;
}

bool WriteWavetables(const std::string& root) {
  const std::string path = root + "/modules/plaits/dsp/tables/PlaitsWavetables.cpp";
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f,
               "// Made by tools/MakePlaitsTables.cpp; run it again rather than editing.\n"
               "#include \"modules/plaits/dsp/tables/PlaitsWavetables.h\"\n\n"
               "namespace fent::plaits {\n\n"
               "const int16_t kPlaitsWavetables[kPlaitsWaveCount * kPlaitsWaveSize] = {\n");
  for (int w = 0; w < 192; ++w) {
    std::fprintf(f, "    // wave %d", w);
    WriteInts(f, Wave(w));
  }
  std::fprintf(f, "};\n\n}  // namespace fent::plaits\n");
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fent_make_plaits_tables <repository root>\n");
    return 2;
  }
  const std::string root = argv[1];
  if (!WriteWaveshaperTables(root) || !WriteWavetables(root)) {
    std::fprintf(stderr, "[fentrola] cannot write the plaits tables below %s\n", root.c_str());
    return 1;
  }
  return 0;
}
