/*
 * Holds the bit stream's code-to-value tables and a fixed set of phoneme frames as constant data.
 * It builds the glottal excitation table once, during static initialization. MakeExcitation pins a
 * pulse shape at chosen points and fills all 640 entries with a piecewise cubic. Its slopes are
 * chosen so no segment overshoots its end values, and each result is rounded into int8 range.
 */
#include "modules/plaits/speech/LpcFrame.h"

#include <cmath>

namespace fent::plaits {

// The array sizes set the code widths: 16 entries for 4-bit fields, 32 for 5-bit, 64 for 6-bit and
// 8 for 3-bit.
const uint8_t kLpcEnergy[16] = {0, 2, 3, 4, 5, 7, 10, 15, 20, 32, 41, 57, 81, 114, 161, 255};

// Code 0 maps to 0, which LpcFrame reads as unvoiced.
const uint8_t kLpcPitch[64] = {
    0,  16, 17, 18, 19, 20, 21, 22, 23,  24,  25,  26,  27,  28,  29,  30,
    31, 32, 33, 34, 35, 36, 37, 38, 39,  40,  41,  42,  43,  45,  47,  49,
    51, 53, 54, 57, 59, 61, 63, 66, 69,  71,  73,  77,  79,  81,  85,  87,
    92, 95, 99, 102, 106, 110, 115, 119, 123, 128, 133, 138, 143, 149, 154, 160};

const int16_t kLpcK1[32] = {-32064, -31872, -31808, -31680, -31552, -31424, -31232, -30848,
                            -30592, -30336, -30016, -29696, -29376, -28928, -28480, -27968,
                            -26368, -24256, -21632, -18368, -14528, -10048, -5184,  0,
                            5184,   10048,  14528,  18368,  21632,  24256,  26368,  27968};

const int16_t kLpcK2[32] = {-20992, -19328, -17536, -15552, -13440, -11200, -8768, -6272,
                            -3712,  -1088,  1536,   4160,   6720,   9216,   11584, 13824,
                            15936,  17856,  19648,  21248,  22656,  24000,  25152, 26176,
                            27072,  27840,  28544,  29120,  29632,  30080,  30464, 32384};

const int8_t kLpcK3[16] = {-110, -97, -83, -70, -56, -43, -29, -16, -2, 11, 25, 38, 52, 65, 79, 92};
const int8_t kLpcK4[16] = {-82, -68, -54, -40, -26, -12, 1, 15, 29, 43, 57, 71, 85, 99, 113, 126};
const int8_t kLpcK5[16] = {-82, -70, -59, -47, -35, -24, -12, -1, 11, 23, 34, 46, 57, 69, 81, 92};
const int8_t kLpcK6[16] = {-64, -53, -42, -31, -20, -9, 3, 14, 25, 36, 47, 58, 69, 80, 91, 102};
const int8_t kLpcK7[16] = {-77, -65, -53, -41, -29, -17, -5, 7, 19, 31, 43, 55, 67, 79, 90, 102};
const int8_t kLpcK8[8] = {-64, -40, -16, 7, 31, 55, 79, 102};
const int8_t kLpcK9[8] = {-64, -44, -24, -4, 16, 37, 57, 77};
const int8_t kLpcK10[8] = {-51, -33, -15, 4, 22, 32, 59, 77};

// Each entry gives energy, pitch, K1, K2, then K3..K10. The two entries with pitch 0 are unvoiced.
const LpcFrame kLpcPhonemeFrames[kLpcPhonemeFrameCount] = {
    {192, 80, -18368, 11584, {52, 29, 23, 14, -17, 79, 37, 4}},
    {192, 80, -14528, 1536, {38, 29, 11, 14, -41, 79, 57, 4}},
    {192, 80, 14528, 9216, {25, -54, -70, 36, 19, 79, 57, 22}},
    {192, 80, -14528, -13440, {38, 57, 57, 14, -53, 7, 37, 77}},
    {192, 80, -26368, 4160, {11, 15, -1, 36, -41, 31, 77, 22}},
    {15, 0, 5184, 9216, {-29, -12, 0, 0, 0, 0, 0, 0}},
    {10, 0, 27968, 17856, {25, 43, -24, -20, -53, 55, -4, -51}},
    {128, 160, 14528, -3712, {-43, -26, -24, -20, -53, 55, -4, -51}},
    {128, 160, 10048, 11584, {-16, 15, 0, 0, 0, 0, 0, 0}},
    {224, 100, 18368, -13440, {-97, -26, -12, -53, -41, 7, 57, 32}},
    {192, 80, -10048, 9216, {-70, 15, 34, -20, -17, 31, -24, 22}},
    {96, 160, -18368, 17856, {-29, -12, -35, 3, -5, 7, 37, 22}},
    {64, 80, -21632, -6272, {-83, 29, 57, 3, -5, 7, 16, 32}},
    {192, 80, 0, -1088, {11, -26, -24, -9, -5, 55, 37, 22}},
    {64, 80, 21632, -17536, {-97, 85, 57, -20, -17, 31, -4, 59}},
};

namespace {

// The pulse is pinned at its first twenty points (its soft onset) and at
// every 32nd point; a shape-preserving cubic (monotone between the pins, so
// no overshoot past the peak) fills in the rest.
LpcExcitationTable MakeExcitation() {
  constexpr int kOnset[20] = {0, 0, 0, 0, 1, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15};
  constexpr int kEvery32[20] = {0,   48, 127, 1,  -30, -35, -25, -29, -64, -19,
                                -13, 21, 13,  34, 21,  26,  11,  6,   -7,  -2};
  // 40 knots: 20 onset points at 0..19, 19 points at 32..608 and the end at 640; the arrays leave
  // one spare.
  double x[41];
  double y[41];
  int n = 0;
  for (int i = 0; i < 20; ++i) {
    x[n] = i;
    y[n++] = kOnset[i];
  }
  for (int k = 1; k < 20; ++k) {
    x[n] = 32 * k;
    y[n++] = kEvery32[k];
  }
  x[n] = 640;  // the pulse dies away to nothing
  y[n++] = 0;

  double slope[41];
  double d[41];
  // Secant slope of each of the n - 1 segments.
  for (int i = 0; i + 1 < n; ++i) slope[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
  // End knots take their neighbouring secant as tangent.
  d[0] = slope[0];
  d[n - 1] = slope[n - 2];
  for (int i = 1; i + 1 < n; ++i) {
    // Where neighbouring secants differ in sign or one is zero, the knot is an extremum or flat,
    // so its tangent is 0. This also keeps the division below away from zero.
    if (slope[i - 1] * slope[i] <= 0.0) {
      d[i] = 0.0;
    } else {
      const double h0 = x[i] - x[i - 1];
      const double h1 = x[i + 1] - x[i];
      const double w1 = 2.0 * h1 + h0;
      const double w2 = h1 + 2.0 * h0;
      // A harmonic mean of the two secants, weighted by the interval lengths. It lies between
      // them, so each segment stays monotone wherever the data is.
      d[i] = (w1 + w2) / (w1 / slope[i - 1] + w2 / slope[i]);
    }
  }

  LpcExcitationTable table{};
  int segment = 0;
  // The while finds the segment holding p. Its bound keeps segment + 1 a valid knot; p stops at
  // 639, so the last segment is 608..640.
  for (int p = 0; p < kLpcExcitationSize; ++p) {
    while (segment + 2 < n && p >= x[segment + 1]) ++segment;
    const double h = x[segment + 1] - x[segment];
    // Hermite form: at t = 0 the value is y[segment] exactly, so every knot, including all 20
    // onset points, keeps its pinned value. Between 19 and 32 the segment spans h = 13.
    const double t = (p - x[segment]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double v = (2 * t3 - 3 * t2 + 1) * y[segment] + (t3 - 2 * t2 + t) * h * d[segment] +
                     (-2 * t3 + 3 * t2) * y[segment + 1] + (t3 - t2) * h * d[segment + 1];
    const long r = std::lround(v);
    // Rounded, then saturated to int8 rather than wrapped.
    table.v[p] = static_cast<int8_t>(r < -128 ? -128 : (r > 127 ? 127 : r));
  }
  return table;
}

}  // namespace

// Computed once at static initialization.
const LpcExcitationTable kLpcExcitation = MakeExcitation();

}  // namespace fent::plaits
