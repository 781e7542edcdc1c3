// One carrier oscillator of the cross-modulator: sine, triangle, saw,
// impulse train or filtered noise at a note, with a frequency-modulation
// input, corrected at its discontinuities so the shapes stay clean at high
// notes. Render returns the gain the caller scales the block by (the impulse
// train's spikes do not shrink with frequency, so its gain does).
//
// Threads: Init and Render on the voice's rendering thread only.
#pragma once

namespace fent::warps {

enum WarpsOscillatorShape {
  kWarpsSine = 0,
  kWarpsTriangle,
  kWarpsSaw,
  kWarpsImpulseTrain,
  kWarpsNoise,
  kWarpsShapeCount,
};

class WarpsOscillator {
 public:
  void Init(float sample_rate);
  // n values of fm are read; shape is held to 0..4.
  float Render(int shape, const float* fm, float* out, int n, float note);

  float frequency() const { return frequency_; }
  float phase() const { return phase_; }

 private:
  using ShapeRender = float (WarpsOscillator::*)(const float* fm, float* out, int n, float target);
  static const ShapeRender kShapes[kWarpsShapeCount];

  float RenderSine(const float* fm, float* out, int n, float target);
  template <bool kModulated>
  float RenderSineBlock(const float* fm, float* out, int n, float target);
  float RenderTriangle(const float* fm, float* out, int n, float target);
  float RenderSaw(const float* fm, float* out, int n, float target);
  float RenderImpulseTrain(const float* fm, float* out, int n, float target);
  float RenderNoise(const float* fm, float* out, int n, float target);

  bool high_ = false;
  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float next_sample_ = 0.0f;
  float smoothed_ = 0.0f;
  float previous_ = 0.0f;
  float input_power_ = 0.0f;
  float filter_g_ = 0.0f;
  float filter_k_ = 0.0f;
  float filter_h_ = 0.0f;
  float filter_s1_ = 0.0f;
  float filter_s2_ = 0.0f;
};

}  // namespace fent::warps
