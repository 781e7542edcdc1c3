#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/plaits/dsp/PlaitsOscillator.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

enum class Shape { kSlope, kPulse, kSaw };

std::vector<float> Render(Shape shape, float f, float width, int blocks = 2048) {
  PlaitsOscillator osc;
  osc.Init();
  std::vector<float> out(static_cast<size_t>(blocks) * 24);
  for (int b = 0; b < blocks; ++b) {
    float* o = &out[static_cast<size_t>(b) * 24];
    switch (shape) {
      case Shape::kSlope: osc.RenderSlope(f, width, o, 24); break;
      case Shape::kPulse: osc.RenderPulse(f, width, o, 24); break;
      case Shape::kSaw: osc.RenderSaw(f, o, 24); break;
    }
  }
  return out;
}

double Mean(const std::vector<float>& x, size_t from) {
  double sum = 0.0;
  for (size_t i = from; i < x.size(); ++i) sum += x[i];
  return sum / static_cast<double>(x.size() - from);
}

// Each shape plays its frequency, stays within its range (the edge
// corrections overshoot a little, never a full step), and has the mean its
// width implies: a pulse of width w sits at -1 for w of the cycle.
TEST(PlaitsOscillator, ShapesPlayInTuneWithTheirDutyCycle) {
  struct Case {
    Shape shape;
    float f;
    float width;
    double mean;
  };
  const Case cases[] = {
      {Shape::kSlope, 0.01f, 0.5f, 0.0},  {Shape::kSlope, 0.0037f, 0.9f, 0.0},
      {Shape::kPulse, 0.01f, 0.5f, 0.0},  {Shape::kPulse, 0.0061f, 0.25f, 0.5},
      {Shape::kPulse, 0.02f, 0.75f, -0.5}, {Shape::kSaw, 0.0047f, 0.5f, 0.0},
  };
  for (const Case& c : cases) {
    const std::vector<float> out = Render(c.shape, c.f, c.width);
    const std::span<const float> settled(out.data() + 4800, out.size() - 4800);
    EXPECT_TRUE(harness::AllFinite(settled));
    EXPECT_LT(harness::Peak(settled), 1.1f) << static_cast<int>(c.shape);
    EXPECT_NEAR(harness::Cents(harness::PitchHz(settled), c.f * 48000.0), 0.0, 2.0)
        << static_cast<int>(c.shape) << " " << c.f;
    EXPECT_NEAR(Mean(out, 4800), c.mean, 0.01) << static_cast<int>(c.shape) << " " << c.width;
  }
}

// Band limiting: a high pulse has its jumps spread over two samples, so no
// sample-to-sample step reaches the naive waveform's full 2.0.
TEST(PlaitsOscillator, EdgesAreSoftened) {
  const std::vector<float> pulse = Render(Shape::kPulse, 0.0713f, 0.5f, 200);
  const std::vector<float> saw = Render(Shape::kSaw, 0.0713f, 0.5f, 200);
  float pulse_jump = 0.0f, saw_jump = 0.0f;
  for (size_t i = 100; i < pulse.size(); ++i) {
    pulse_jump = std::max(pulse_jump, std::fabs(pulse[i] - pulse[i - 1]));
    saw_jump = std::max(saw_jump, std::fabs(saw[i] - saw[i - 1]));
  }
  EXPECT_LT(pulse_jump, 1.8f);
  EXPECT_LT(saw_jump, 1.8f);
}

TEST(PlaitsOscillator, ExtremeControlsStayFinite) {
  for (float f : {0.0f, -1.0f, 0.25f, 3.0f, std::nanf("")}) {
    for (float w : {0.0f, 1.0f, std::nanf("")}) {
      for (Shape s : {Shape::kSlope, Shape::kPulse, Shape::kSaw}) {
        const std::vector<float> out = Render(s, f, w, 20);
        EXPECT_TRUE(harness::AllFinite(out)) << f << " " << w;
        EXPECT_LT(harness::Peak(out), 1.5f) << f << " " << w;
      }
    }
  }
}

}  // namespace
}  // namespace fent::plaits
