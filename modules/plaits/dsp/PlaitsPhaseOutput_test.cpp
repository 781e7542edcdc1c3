#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/plaits/dsp/PlaitsVariableShapeOscillator.h"

namespace fent::plaits {
namespace {

constexpr float kCarrier = 0.013f;

// Carrier phase at sample i of the second 48-sample block: the first block
// ramps the carrier frequency up from 0 (24.5 steps' worth).
double CarrierPhase(int i) { return std::fmod((24.5 + i + 1) * static_cast<double>(kCarrier), 1.0); }

// With no modulation the phase outputs are the carrier's phase: straight
// when free running, bent towards p^4 by 2|pw - 0.5| when synced (a slow
// modulator, so the width is not held in from its ends).
TEST(PlaitsVariableShapeOscillator, PhaseOutputsFollowTheCarrier) {
  struct Case {
    bool synced;
    float pulse_width;
    float bend;
  };
  const Case cases[] = {{false, 0.99f, 0.0f}, {true, 0.5f, 0.0f}, {true, 0.99f, 0.98f}};
  for (const Case& c : cases) {
    PlaitsVariableShapeOscillator osc;
    osc.Init();
    std::vector<float> out(48);
    for (int block = 0; block < 2; ++block) {
      if (c.synced) {
        osc.RenderSyncedPhaseOutput(kCarrier, 0.004f, c.pulse_width, 0.0f, 0.0f, out.data(), 48);
      } else {
        osc.RenderPhaseOutput(kCarrier, 0.004f, c.pulse_width, 0.0f, 0.0f, out.data(), 48);
      }
    }
    for (int i = 0; i < 48; ++i) {
      const double p = CarrierPhase(i);
      const double expected = p + c.bend * (p * p * p * p - p);
      EXPECT_NEAR(out[i], expected, 2e-4) << c.synced << " " << i;
    }
  }
}

// Modulated: the free-running form swings by the amount; the synced form's
// swing is held inside the window Q(2 - Q), Q = 4p(1 - p), which closes at
// each wrap of the carrier.
TEST(PlaitsVariableShapeOscillator, PhaseModulationDepthAndWindow) {
  constexpr float kAmount = 2.0f;
  PlaitsVariableShapeOscillator free_running, synced;
  free_running.Init();
  synced.Init();
  std::vector<float> a(48), b(48);
  double swing = 0.0;
  for (int block = 0; block < 2; ++block) {
    free_running.RenderPhaseOutput(kCarrier, 0.037f, 0.5f, 0.0f, kAmount, a.data(), 48);
    synced.RenderSyncedPhaseOutput(kCarrier, 0.037f, 0.5f, 0.0f, kAmount, b.data(), 48);
  }
  for (int i = 0; i < 48; ++i) {
    const double p = CarrierPhase(i);
    const double q = 4.0 * p * (1.0 - p);
    swing = std::max(swing, a[i] - p);
    EXPECT_LE(std::fabs(b[i] - p), kAmount * 1.02 * q * (2.0 - q) + 1e-4) << i;
  }
  EXPECT_NEAR(swing, kAmount, 0.15);
}

}  // namespace
}  // namespace fent::plaits
