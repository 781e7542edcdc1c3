/*
 * Builds the elements voices' lookup tables once, in one static Tables object, and hands out
 * pointers into it. The constructor fills envelope rates and shapes, accent gains, impulse
 * heights, exciter filter coefficients and note tables, and finds the decimation filter by
 * bisection. The accessors only clamp an argument or combine entries: AccentGain and
 * PartNoteFrequency split a fractional index into a coarse and a fine lookup and multiply the two.
 */
#include "modules/elements/ElementsTables.h"

#include <cmath>

namespace fent::elements {
namespace {

// Log-linear interpolation through (index, value) points.
void FillLogLinear(float* table, const int* index, const double* value, int points) {
  // Joins each pair of neighbouring points geometrically, so shared endpoints are written twice
  // with the same value. Indices must ascend and values be positive, or the log is not finite.
  // Example: between (0, 1.0) and (16, 4.05), entry 8 is sqrt(4.05), about 2.01.
  for (int p = 0; p + 1 < points; ++p) {
    const double a = std::log(value[p]);
    const double b = std::log(value[p + 1]);
    for (int i = index[p]; i <= index[p + 1]; ++i) {
      const double t = static_cast<double>(i - index[p]) / (index[p + 1] - index[p]);
      table[i] = static_cast<float>(std::exp(a + (b - a) * t));
    }
  }
}

// Power series of the modified Bessel function I0: each term is the previous one times (x/2k)^2,
// and 49 terms are far more than arguments up to 5 need.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

struct Tables {
  float rate[kTableSize + 1];
  float shape[3][kTableSize + 1];
  float accent_coarse[kTableSize + 1];
  float accent_fine[kTableSize];
  float impulse[kTableSize + 1];
  float filter_g[kTableSize + 1];
  float filter_r[kTableSize + 1];
  float hi[256];
  float lo[256];
  float decimation[kDecimationTaps];

  Tables() {
    // Envelope times: the segment length in blocks, through hand-set points
    // (1 block at 0, 16000 blocks = 8 s at 1), geometric in between.
    static const int kTimeIndex[] = {0, 16, 32, 64, 96, 128, 160, 192, 224, 256};
    static const double kTimeBlocks[] = {1.0,   4.05,   12.47,  71.37,  271.1,
                                         799.1, 1982.9, 4342.4, 8650.7, 16000.0};
    float blocks[kTableSize + 1];
    FillLogLinear(blocks, kTimeIndex, kTimeBlocks, 10);
    // The phase step is the inverse of the length: entry 0 steps 1 per block, entry 256 steps
    // 1/16000.
    for (int i = 0; i <= kTableSize; ++i) rate[i] = 1.0f / blocks[i];

    for (int i = 0; i <= kTableSize; ++i) {
      const double x = i / 256.0;
      shape[0][i] = static_cast<float>(x);
      // Divided by its own value at x = 1, so this shape also runs from 0 to 1.
      shape[1][i] = static_cast<float>((1.0 - std::exp(-4.0 * x)) / (1.0 - std::exp(-4.0)));
      shape[2][i] = static_cast<float>(std::pow(x, 3.32));
      // Entry 128 is gain 1, entry 0 about 0.178 and entry 256 about 5.62.
      accent_coarse[i] = static_cast<float>(std::pow(10.0, 0.75 * (i / 128.0 - 1.0)));
      // One coarse step spans a factor of 10^(0.75/128); the fine table splits it into 256 parts,
      // and entry 0 is 1.
      if (i < kTableSize) accent_fine[i] = static_cast<float>(std::pow(10.0, 0.75 * (i / 256.0) / 128.0));
      // Prewarped cutoff tan(pi fc), with fc growing from 0.001 at entry 0; near 256 it would pass
      // 0.5 (about 0.501), so it is held at 0.499 to keep tan finite.
      const double g = std::tan(M_PI * std::fmin(0.001 * std::exp(0.024285 * i), 0.499));
      filter_g[i] = static_cast<float>(g);
      // Falls geometrically from 2 at entry 0 to 0.002 at entry 256.
      filter_r[i] = static_cast<float>(2.0 * std::pow(1000.0, -i / 256.0));
    }

    // Impulse height: hand-set points, falling smoothly (geometric between).
    static const int kImpulseIndex[] = {0, 32, 64, 128, 192, 255, 256};
    static const double kImpulseGain[] = {420.0, 193.09, 88.77, 18.77, 4.03, 1.196, 1.1887};
    // The last two points, 255 and 256, differ only slightly, so the curve ends almost flat.
    FillLogLinear(impulse, kImpulseIndex, kImpulseGain, 7);

    for (int i = 0; i < 256; ++i) {
      // Entry 117 is 440/32000 cycles per sample, and each entry is one semitone; it is capped at
      // 0.375.
      hi[i] = static_cast<float>(std::fmin(440.0 / 32000.0 * std::pow(2.0, (i - 117) / 12.0), 0.375));
      // 3072 = 12 x 256, so each entry is 1/256 of a semitone.
      lo[i] = static_cast<float>(std::pow(2.0, i / 3072.0));
    }

    // Decimation: a Kaiser-windowed sinc whose outermost taps carry a small
    // negative weight; the cutoff is chosen so the centre tap and the sum
    // come out at 0.099422 and 1.0049.
    constexpr double kSum = 1.0049;
    constexpr double kCentre = 0.099422;
    constexpr double kEdge = -0.001859;
    // Sixty halvings of this interval fix the cutoff far below float precision.
    double lo_fc = 0.03, hi_fc = 0.07;
    double h[kDecimationTaps];
    // The window does not depend on the cutoff: made once, not per step of
    // the search (this table is built at every start).
    double window[kDecimationTaps];
    // Kaiser window with beta 5 over taps 1..99, centred on 50; taps 0 and 100 lie outside it and
    // are set later.
    for (int n = 1; n < kDecimationTaps - 1; ++n) {
      const double x = n - 50.0;
      window[n] = BesselI0(5.0 * std::sqrt(1.0 - (x / 50.0) * (x / 50.0))) / BesselI0(5.0);
    }
    for (int iteration = 0; iteration < 60; ++iteration) {
      const double fc = 0.5 * (lo_fc + hi_fc);
      double inner = 0.0;
      for (int n = 1; n < kDecimationTaps - 1; ++n) {
        const double x = n - 50.0;
        const double sinc = x == 0.0 ? 1.0 : std::sin(2.0 * M_PI * fc * x) / (2.0 * M_PI * fc * x);
        const double w = window[n];
        h[n] = 2.0 * fc * sinc * w;
        inner += h[n];
      }
      // Scales the inner taps so that, with the two edge taps added, the whole filter sums to
      // kSum.
      const double scale = (kSum - 2.0 * kEdge) / inner;
      for (int n = 1; n < kDecimationTaps - 1; ++n) h[n] *= scale;
      // After the fixed-sum scaling, the search relies on the centre tap rising with the cutoff,
      // so a centre tap below target moves the lower bound up.
      if (h[50] < kCentre) {
        lo_fc = fc;
      } else {
        hi_fc = fc;
      }
    }
    h[0] = h[kDecimationTaps - 1] = kEdge;
    for (int n = 0; n < kDecimationTaps; ++n) decimation[n] = static_cast<float>(h[n]);
  }
};

// Built during static initialisation; every accessor reads from it.
const Tables kTables;

// Semitone offsets holding flat at -24, -12, -5, 0, 7, 12, 19 and 24, with ramps between them.
constexpr float kDetune[65] = {
    -24.0f,    -24.0f,   -24.0f,    -23.0f,   -22.0f, -21.0f, -20.0f,    -19.0f,   -18.0f,   -17.0f,
    -16.0f,    -15.0f,   -14.0f,    -13.0f,   -12.0f, -12.0f, -12.0f,    -11.95f,  -11.95f,  -11.95f,
    -10.2125f, -8.475f,  -6.7375f,  -5.0f,    -5.0f,  -5.0f,  -3.7625f,  -2.525f,  -1.2875f, -0.05f,
    -0.05f,    -0.05f,   0.0f,      0.0f,     0.0f,   0.05f,  0.05f,     0.05f,    1.7875f,  3.525f,
    5.2625f,   7.0f,     7.0f,      7.0f,     8.25f,  9.5f,   10.75f,    12.0f,    12.0f,    12.0f,
    12.875f,   13.75f,   14.625f,   15.5f,    17.25f, 19.0f,  19.0f,     19.0f,    20.25f,   21.5f,
    22.75f,    24.0f,    24.0f,     24.0f,    24.0f,
};

}  // namespace

const float* EnvelopeRateTable() { return kTables.rate; }
const float* EnvelopeShapeTable(int shape) {
  // Shape numbers outside 0..2 clamp to the nearest end.
  return kTables.shape[shape < 0 ? 0 : (shape > 2 ? 2 : shape)];
}
const float* AccentGainCoarse() { return kTables.accent_coarse; }
const float* AccentGainFine() { return kTables.accent_fine; }
float AccentGain(float index) {
  // Written as !(index > 0) so that NaN also becomes 0. Example: 128.5 gives coarse[128] = 1 times
  // fine[128], about 1.0068.
  if (!(index > 0.0f)) index = 0.0f;
  if (index > 256.0f) index = 256.0f;
  const int i = static_cast<int>(index);
  int j = static_cast<int>((index - static_cast<float>(i)) * 256.0f);
  if (j > 255) j = 255;
  return kTables.accent_coarse[i] * kTables.accent_fine[j];
}
const float* ImpulseGainTable() { return kTables.impulse; }
const float* ExciterFilterGTable() { return kTables.filter_g; }
const float* ExciterFilterRTable() { return kTables.filter_r; }
const float* PartSemitoneHi() { return kTables.hi; }
const float* PartSemitoneLo() { return kTables.lo; }
float PartNoteFrequency(float note) {
  // 12288 is 48 x 256, so note K selects hi entry K + 48; note 69 gives x = 29952, hi[117] x lo[0]
  // = 440/32000. Clamping NaN and out-of-range notes keeps index >> 8 within 0..255.
  float x = note * 256.0f + 12288.0f;
  if (!(x > 0.0f)) x = 0.0f;
  if (x > 65535.0f) x = 65535.0f;
  const int index = static_cast<int>(x);
  return kTables.hi[index >> 8] * kTables.lo[index & 255];
}
const float* OminousDetuneTable() { return kDetune; }
const float* DecimationFilter() { return kTables.decimation; }

}  // namespace fent::elements
