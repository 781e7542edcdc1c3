// A divide-down organ oscillator: square and saw from one phase, their edges
// smoothed by polynomial corrections. The interpolated kind glides its
// frequency over a block and low-passes the square into a soft tone; the
// fixed kind keeps its frequency and subtracts the low-passed square.
#pragma once

namespace fent::rings {

class RingsStringSynthOscillator {
 public:
  void Init() { *this = RingsStringSynthOscillator{}; }
  // Both add size samples into out; at 0.25 cycles per sample and above they
  // are silent, and between 0.17 and 0.25 the square fades out.
  void RenderInterpolated(float* out, int size, float frequency, float square_gain, float saw_gain);
  void Render(float* out, int size, float frequency, float square_gain, float saw_gain);

 private:
  template <bool kInterpolated>
  void Run(float* out, int size, float frequency, float square_gain, float saw_gain);

  bool high_ = false;
  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float next_square_ = 0.0f;
  float next_saw_ = 0.0f;
  float filter_ = 0.0f;
  float square_gain_ = 0.0f;
  float saw_gain_ = 0.0f;
};

}  // namespace fent::rings
