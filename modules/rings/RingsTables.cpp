/*
 * Builds the resonator lookup tables once, in the constructor of a single static object, and hands
 * out pointers to its arrays. The Q, delay-compensation, stiffness and sine tables are computed
 * with double-precision math and stored as floats. The FM ratio table is a constant array. Every
 * accessor returns a pointer into storage that lives for the whole program.
 */
#include "modules/rings/RingsTables.h"

#include <cmath>

namespace fent::rings {
namespace {

struct Tables {
  float q[kTableSize + 1];
  float stiffness[kTableSize + 1];
  float compensation[kTableSize + 1];
  float sine[kSineSize + kSineSize / 4 + 1];

  Tables() {
    for (int i = 0; i <= kTableSize; ++i) {
      // q runs over four decades: 1 at i 0, 100 at i 128 and 10000 at i 256.
      q[i] = static_cast<float>(std::pow(10000.0, i / 256.0));
      compensation[i] = static_cast<float>(std::atan(std::pow(2.0, -i / 12.0)) / M_PI);
    }
    // Stiffness: a slow linear rise through zero, a flat stretch, an
    // exponential growth, and a hand-drawn top that levels off at 2.
    static const float kTop[26] = {1.0f,     1.00004f, 1.00026f, 1.00096f, 1.00257f, 1.00564f, 1.01086f,
                                   1.01904f, 1.0311f,  1.04801f, 1.07079f, 1.10046f, 1.13794f, 1.18399f,
                                   1.23909f, 1.30336f, 1.37637f, 1.4571f,  1.54376f, 1.63373f, 1.72352f,
                                   1.80882f, 1.88461f, 1.9454f,  2.0f,     2.0f};
    for (int i = 0; i <= kTableSize; ++i) {
      const double x = i / 256.0;
      double v;
      // Up to i 64 the stiffness rises linearly from -0.0625 to 0. It stays at 0 through i 76,
      // grows exponentially through i 230, and the last 26 entries (i 231 to 256) read kTop[0] to
      // kTop[25] exactly.
      if (i <= 64) {
        v = (x - 0.25) / 4.0;
      } else if (i <= 76) {
        v = 0.0;
      } else if (i <= 230) {
        v = 0.01 * (std::exp(7.694471 * (x - 0.3)) - 1.0);
      } else {
        v = kTop[i - 231];
      }
      stiffness[i] = static_cast<float>(v);
    }
    // The table has 4096 + 1024 + 1 = 5121 entries, so SineOfPhase can read i + 1 at the end of a
    // cycle and a cosine can be read 1024 steps ahead.
    for (int i = 0; i < kSineSize + kSineSize / 4 + 1; ++i) {
      sine[i] = static_cast<float>(std::sin(2.0 * M_PI * i / kSineSize));
    }
  }
};

// As a namespace-scope object it is built during static initialisation. Accessors called from
// other translation units' static initialisers may run before it is filled.
const Tables kTables;

// There are 129 entries, indexed 0 to 128; the repeated values make flat steps where the knob
// settles on a ratio.
constexpr float kFmRatios[129] = {
    -12.0f,    -12.0f,    -12.0f,    -11.84f,   -11.84f,   -11.84f,   -11.11f,   -10.38f,   -9.65f,
    -8.92f,    -8.19f,    -7.46f,    -6.73f,    -6.0f,     -6.0f,     -6.0f,     -5.5455f,  -5.091f,
    -4.6365f,  -4.182f,   -4.182f,   -4.182f,   -3.6593f,  -3.1365f,  -2.6138f,  -2.091f,   -1.5683f,
    -1.0455f,  -0.5228f,  0.0f,      0.0f,      0.0f,      0.16f,     0.16f,     0.16f,     0.89f,
    1.62f,     2.35f,     3.08f,     3.81f,     4.54f,     5.27f,     6.0f,      6.0f,      6.0f,
    6.4545f,   6.909f,    7.3635f,   7.818f,    7.818f,    7.818f,    8.2855f,   8.7531f,   9.2207f,
    9.6883f,   9.6883f,   9.6883f,   10.2662f,  10.8441f,  11.4221f,  12.0f,     12.0f,     12.0f,
    12.16f,    12.16f,    12.16f,    12.6298f,  13.0996f,  13.5693f,  14.0391f,  14.0391f,  14.0391f,
    14.9076f,  15.7761f,  16.6447f,  17.5132f,  17.5132f,  17.5132f,  18.0f,     18.0f,     18.0f,
    18.5098f,  19.0196f,  19.0196f,  19.0196f,  19.818f,   19.818f,   19.818f,   20.6639f,  21.5098f,
    21.5098f,  21.5098f,  22.1323f,  22.7549f,  23.3774f,  24.0f,     24.0f,     24.0f,     24.5098f,
    25.0196f,  25.0196f,  25.0196f,  25.474f,   25.9285f,  26.383f,   26.8375f,  26.8375f,  26.8375f,
    27.3503f,  27.8631f,  27.8631f,  27.8631f,  28.3974f,  28.9316f,  29.4658f,  30.0f,     30.0f,
    30.0f,     30.75f,    31.5f,     32.25f,    33.0f,     33.75f,    34.5f,     35.25f,    36.0f,
    36.0f,     36.0f,     36.0f};

}  // namespace

const float* QTable() { return kTables.q; }
const float* StiffnessTable() { return kTables.stiffness; }
const float* DelayCompensationTable() { return kTables.compensation; }
const float* SineTable() { return kTables.sine; }
const float* FmRatioTable() { return kFmRatios; }

}  // namespace fent::rings
