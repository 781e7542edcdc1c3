// The basic band-limited oscillator: a triangle of variable slope, a pulse of
// variable width and a sawtooth, each with its edges and corners corrected so
// that the waveform carries no aliasing steps. Frequencies in cycles per
// sample, held to 1e-6..0.25; frequency and width ramp across each block from
// the values reached at the end of the previous one.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsOscillator {
 public:
  void Init();

  // Triangle whose rise takes the fraction pulse_width of each cycle; -1..1.
  void RenderSlope(float frequency, float pulse_width, float* out, size_t size);
  // Pulse, low for the first pulse_width of each cycle, high after; -1..1.
  void RenderPulse(float frequency, float pulse_width, float* out, size_t size);
  // Rising sawtooth, -1..1.
  void RenderSaw(float frequency, float* out, size_t size);

  float phase() const { return phase_; }

 private:
  enum class Shape { kSlope, kPulse, kSaw };
  template <Shape kShape>
  void Render(float frequency, float pulse_width, float* out, size_t size);

  float phase_ = 0.5f;
  float next_sample_ = 0.0f;
  // Kept for the filtered shapes; the shapes above do not use them.
  float state_1_ = 1.0f;
  float state_2_ = 0.0f;
  bool high_ = true;

  // Values reached at the end of the previous block.
  float frequency_ = 0.001f;
  float pulse_width_ = 0.5f;
};

}  // namespace fent::plaits
