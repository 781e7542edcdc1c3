// A square wave hard-synced to a master at the played frequency: shape below
// the middle detunes the slave below and around the master (a pulse-width
// character), above it the slave rises to 5 times the master (sync sweep).
// Edges band-limited; frequencies ramp across each block.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsSuperSquareOscillator {
 public:
  void Init();
  void Render(float frequency, float shape, float* out, size_t size);

 private:
  float master_phase_ = 0.0f;
  float slave_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  bool high_ = false;
  float master_frequency_ = 0.0f;
  float slave_frequency_ = 0.0f;
};

}  // namespace fent::plaits
