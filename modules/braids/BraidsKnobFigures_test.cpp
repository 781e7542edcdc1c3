// Figures a listener hears against a knob, as tables, so that a changed
// constant or a flipped direction in the code fails: the bit crusher's noise
// falls 6 dB per bit of BIT DEPTH, and FEEDBACK FM's COLOR moves the
// modulator up from sub-octave ratios to overtone ratios.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "modules/braids/BraidsEngine.h"
#include "modules/braids/BraidsTestPlay.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace braids_knob_figures {

using braids_testing::Play;

double NoiseDb(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

// The crusher keeps 2^(14 b + 1) levels: from b = k/14 each further step adds
// one bit and takes 6 dB off the noise it adds to a full-scale wave (RMS of
// the difference from the clean render). Step 1 / levels, noise step / sqrt(12),
// less 3 dB, as the decimating filter drops the half of the noise above
// 24 kHz, and scaled by the output gain of 0.6. Below four bits the error
// follows the wave and is no longer noise.
TEST(BraidsKnobFigures, BitDepthNoiseFallsSixDecibelsPerBit) {
  const int csaw = 0;
  const harness::Recording clean = Play(csaw, 48.0f, 0.5f, 0.5f, 300);
  for (int k = 4; k <= 12; k += 2) {
    const float b = static_cast<float>(k) / 14.0f;
    const harness::Recording crushed = Play(csaw, 48.0f, 0.5f, 0.5f, 300, {{kBraidsBitDepth, b}});
    std::vector<float> error(clean.left.size());
    for (size_t i = 0; i < error.size(); ++i) error[i] = crushed.left[i] - clean.left[i];
    const double levels = std::exp2(k + 1.0);
    const double expected = NoiseDb(0.6 / (levels * std::sqrt(12.0))) - 3.0;
    const double noise = NoiseDb(harness::Rms(error));
    std::printf("[ bits     ] BIT DEPTH %d/14: noise %.1f dB (step %.1f dB)\n", k, noise, expected);
    EXPECT_NEAR(noise, expected, 2.5) << "BIT DEPTH " << k << "/14";
  }
  // At the top the crusher is off: the samples pass untouched.
  EXPECT_EQ(Play(csaw, 48.0f, 0.5f, 0.5f, 300, {{kBraidsBitDepth, 0.995f}}).left, clean.left);
}

// FEEDBACK FM's COLOR picks the modulator ratio from its plateaus: below the
// middle the modulator sits under the carrier and the tone drops by octaves;
// at ratio 1 and above it sounds at the note, brighter as the ratio rises.
TEST(BraidsKnobFigures, FeedbackFmColourRaisesTheModulator) {
  struct Case {
    int ratio_index;  // the plateau's entry in the ratio table
    double cents;     // heard pitch against the note (NAN: not read)
  };
  // Ratios 1/4, 1/2, 1, 2 and 4.
  const Case cases[] = {{19, NAN}, {36, -1200.0}, {55, 0.0}, {76, 0.0}, {105, 0.0}};
  double previous_centroid = 0.0;
  for (const Case& c : cases) {
    const float colour = (static_cast<float>(c.ratio_index) * 256.0f + 128.0f) / 32767.0f;
    const harness::Recording r = Play(26, 48.0f, 0.3f, colour, 1000);
    const double cents = harness::Cents(harness::PitchHz(r.left), harness::NoteHz(48.0f));
    const double centroid = harness::SpectralCentroidHz(r.left);
    std::printf("[ fb fm    ] COLOR %.3f: %.0f cents, centroid %.0f Hz\n", colour, cents, centroid);
    if (!std::isnan(c.cents)) EXPECT_NEAR(cents, c.cents, 10.0) << "COLOR " << colour;
    EXPECT_GT(centroid, previous_centroid * 1.03) << "COLOR " << colour;
    previous_centroid = centroid;
  }
}

}  // namespace braids_knob_figures
}  // namespace fent
