#include "modules/rings/RingsPlucker.h"

#include <cmath>

#include "core/dsp/SharedRandomState.h"

namespace fent::rings {

void RingsPlucker::Init() {
  filter_ = RingsSvf{};
  for (float& v : line_) v = 0.0f;
  write_ = 0;
  noise_count_ = 0;
  comb_delay_ = 0.0f;
  feedback_ = 0.0f;
}

void RingsPlucker::Trigger(float f, float position, float cutoff) {
  const float pos = Clamp(position, 0.0f, 1.0f);
  // f comes from the bounded semitone lookup, so it is at least a few
  // millionths and the period stays finite; the guard keeps broken input from
  // turning into an endless halving.
  float d = (0.9f * pos + 0.05f) / f;
  if (!(d >= 0.0f && d < 1.0e7f)) d = 1.0e7f;
  noise_count_ = static_cast<int>(d);
  for (int i = 0; i < 32 && d >= 255.0f; ++i) d *= 0.5f;
  comb_delay_ = d;
  feedback_ = 0.8f - 0.8f * pos;
  float c = 8.0f * cutoff;
  if (c > 0.499f) c = 0.499f;
  filter_.Set(TanCheap(c), 1.0f);
}

void RingsPlucker::Process(float* out, int size) {
  const int whole = static_cast<int>(comb_delay_);
  const float frac = comb_delay_ - static_cast<float>(whole);
  for (int i = 0; i < size; ++i) {
    float noise = 0.0f;
    if (noise_count_ > 0) {
      --noise_count_;
      noise = static_cast<float>(SharedRandomState::GetWord()) * (1.0f / 2147483648.0f) - 1.0f;
    }
    const float a = line_[(write_ + whole) & (kLineSize - 1)];
    const float b = line_[(write_ + whole + 1) & (kLineSize - 1)];
    const float y = feedback_ * (a + frac * (b - a)) + noise;
    line_[write_] = y;
    out[i] = y;
    write_ = (write_ - 1) & (kLineSize - 1);
  }
  filter_.LowPassBlock(out, size);
}

}  // namespace fent::rings
