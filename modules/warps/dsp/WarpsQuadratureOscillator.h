// The frequency shifter's oscillator: two outputs a quarter period apart,
// read from three pairs of wave tables (a sine, a three-partial wave and a
// six-partial wave, each with its every partial advanced by 90 degrees in
// the second table), morphing between neighbouring pairs. Runs at positive
// or negative frequencies.
//
// Threads: the voice's rendering thread only.
#pragma once

namespace fent::warps {

constexpr int kWarpsQuadratureWaveSize = 1025;  // the last entry repeats the first
constexpr int kWarpsQuadraturePairs = 3;

// Table which (0 first, 1 second) of pair 0..2.
const float* WarpsQuadratureWave(int pair, int which);

class WarpsQuadratureOscillator {
 public:
  void Init(float one_over_sample_rate);
  // Frequency in Hz (held to +-0.25 cycles per sample), wave position 0..1
  // (0 the sine pair, 0.5 the second pair, 1 the third); both ramp from the
  // last block's values.
  void Render(float* first, float* second, int n, float position, float frequency_hz);

  float phase() const { return phase_; }

 private:
  float one_over_sample_rate_ = 0.0f;
  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float position_ = 0.0f;
};

}  // namespace fent::warps
