#include "modules/elements/ElementsDiffuser.h"

namespace fent::elements {

void ElementsDiffuser::Init(float* ring) {
  ring_ = ring;
  write_ = 0;
  if (ring_ != nullptr) {
    for (int i = 0; i < kSize; ++i) ring_[i] = 0.0f;
  }
}

void ElementsDiffuser::Process(float* in_out, int size) {
  if (ring_ == nullptr) return;
  static constexpr int kBase[4] = {0, 127, 308, 578};
  static constexpr int kLength[4] = {126, 180, 269, 444};
  constexpr float kCoefficient = 0.625f;
  // The ring and the write point in locals: stores to the ring or to
  // in_out would otherwise reload them.
  float* const ring = ring_;
  int write = write_;
  for (int i = 0; i < size; ++i) {
    write = (write - 1) & (kSize - 1);
    float x = in_out[i];
    for (int s = 0; s < 4; ++s) {
      const float t = ring[(write + kBase[s] + kLength[s] - 1) & (kSize - 1)];
      const float head = x + kCoefficient * t;
      ring[(write + kBase[s]) & (kSize - 1)] = head;
      x = t - kCoefficient * head;
    }
    in_out[i] = x;
  }
  write_ = write;
}

}  // namespace fent::elements
