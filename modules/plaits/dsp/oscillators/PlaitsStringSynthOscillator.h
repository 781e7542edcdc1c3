// Divide-down organ oscillator: one phase counting 0..8 per cycle drives four
// saws at 1, 2, 4 and 8 times the frequency, mixed so that a registration of
// saw and square levels at the note, one and two octaves up (plus a seventh,
// three octaves up) comes out. Adds to its output.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsStringSynthOscillator {
 public:
  static constexpr int kRegistrationSize = 7;

  void Init();
  void Render(const float* registration, float frequency, float gain, float* out, size_t size);

 private:
  float phase_ = 0.0f;
  float next_sample_ = 0.0f;
  int segment_ = 0;
  float frequency_ = 0.001f;
  float saw_8_gain_ = 0.0f;
  float saw_4_gain_ = 0.0f;
  float saw_2_gain_ = 0.0f;
  float saw_1_gain_ = 0.0f;
};

// Levels between the rows of a registration table: x (0..1) times rows minus
// 1.001 picks the row, its fraction blends into the next. Writes six levels.
void InterpolateRegistration(const float (*table)[6], int rows, float x, float* levels);

}  // namespace fent::plaits
