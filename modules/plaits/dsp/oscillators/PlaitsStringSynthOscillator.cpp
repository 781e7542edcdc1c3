/*
 * Renders a divide-down organ tone from one phase counting 0..8 per cycle, which also drives saws
 * at 2, 4 and 8 times the rate. Render first folds a high frequency down by octaves and shifts the
 * registration to match. It then turns the levels into four saw gains, where a square is formed
 * from a saw minus the saw an octave up. At each segment boundary it band-limits the drop of every
 * saw that resets there. Output is delayed one sample through next_sample_ and added to out.
 */
#include "modules/plaits/dsp/oscillators/PlaitsStringSynthOscillator.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsBlep.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {

void PlaitsStringSynthOscillator::Init() {
  phase_ = 0.0f;
  next_sample_ = 0.0f;
  segment_ = 0;
  frequency_ = 0.001f;
  saw_8_gain_ = saw_4_gain_ = saw_2_gain_ = saw_1_gain_ = 0.0f;
}

void PlaitsStringSynthOscillator::Render(const float* registration, float frequency, float gain,
                                         float* out, size_t size) {
  // Non-positive or NaN frequencies return at once, leaving out untouched.
  if (!(frequency > 0.0f)) return;
  frequency *= 8.0f;
  int shift = 0;
  while (frequency > 0.5f) {
    frequency *= 0.5f;
    shift += 2;
    // Each halving adds two entries (one octave) of shift. Example: f 0.1 becomes 0.8, then 0.4
    // with shift 2. Four halvings reach shift 8 and return silent.
    if (shift >= 8) return;
  }
  // Each doubling of the base moves the levels one octave down the list.
  float s[kRegistrationSize] = {};
  // Entries below shift stay zero, so the lowest registers drop out first.
  for (int i = shift; i < kRegistrationSize; ++i) s[i] = registration[i - shift];

  PlaitsParameterInterpolator fm(&frequency_, frequency, size);
  // A square at an octave is twice that octave's saw minus the saw an octave up. So square level
  // s[1] adds 2·s[1] to gain_1 and subtracts s[1] from gain_2.
  PlaitsParameterInterpolator g1(&saw_1_gain_, (s[0] + 2.0f * s[1]) * gain, size);
  PlaitsParameterInterpolator g2(&saw_2_gain_, (s[2] - s[1] + 2.0f * s[3]) * gain, size);
  PlaitsParameterInterpolator g4(&saw_4_gain_, (s[4] - s[3] + 2.0f * s[5]) * gain, size);
  PlaitsParameterInterpolator g8(&saw_8_gain_, (s[6] - s[5]) * gain, size);

  float phase = phase_;
  float next_sample = next_sample_;
  int segment = segment_;
  for (size_t i = 0; i < size; ++i) {
    float this_sample = next_sample;
    next_sample = 0.0f;
    const float f = fm.Next();
    const float gain_1 = g1.Next();
    const float gain_2 = g2.Next();
    const float gain_4 = g4.Next();
    const float gain_8 = g8.Next();

    phase += f;
    int new_segment = static_cast<int>(phase);
    if (new_segment != segment) {
      float discontinuity = 0.0f;
      // Reaching 8 wraps the whole divider and resets the 1x saw.
      if (new_segment >= 8) {
        phase -= 8.0f;
        new_segment -= 8;
        discontinuity -= gain_1;
      }
      // Within the eight segments, the 2x saw resets every fourth, the 4x every second, and the 8x
      // at each one, each dropping by its gain.
      if ((new_segment & 3) == 0) discontinuity -= gain_2;
      if ((new_segment & 1) == 0) discontinuity -= gain_4;
      discontinuity -= gain_8;
      segment = new_segment;
      if (discontinuity != 0.0f) {
        const float t = (phase - static_cast<float>(segment)) / f;
        this_sample += discontinuity * PlaitsThisStepCorrection(t);
        next_sample += discontinuity * PlaitsNextStepCorrection(t);
      }
    }
    // Each saw is centred on zero over its own period and has unit height, matching the drops
    // above. For example, the 1x term runs from -0.5 to 0.5 times gain_1 over 8 units.
    next_sample += 0.125f * gain_1 * (phase - 4.0f) +
                   0.25f * gain_2 * (phase - static_cast<float>(segment & 4) - 2.0f) +
                   0.5f * gain_4 * (phase - static_cast<float>(segment & 6) - 1.0f) +
                   gain_8 * (phase - static_cast<float>(segment & 7) - 0.5f);
    out[i] += 2.0f * this_sample;
  }
  phase_ = phase;
  next_sample_ = next_sample;
  segment_ = segment;
}

void InterpolateRegistration(const float (*table)[6], int rows, float x, float* levels) {
  if (!(x > 0.0f)) x = 0.0f;
  x = std::min(x, 1.0f) * (static_cast<float>(rows - 1) - 0.001f);
  const int i = static_cast<int>(x);
  const float fraction = x - static_cast<float>(i);
  for (int k = 0; k < 6; ++k) levels[k] = table[i][k] + (table[i + 1][k] - table[i][k]) * fraction;
}

}  // namespace fent::plaits
