/*
 * Runs a waveguide tube in place on a block. Each sample reads the line at a fractional distance
 * set by the note, passes mouth pressure and reflection through a quadratic reed curve, writes
 * half the clipped result back, and adds its low-pass to the input. Write position, last
 * reflection and low-pass carry across blocks.
 */
#include "modules/elements/ElementsTube.h"

namespace fent::elements {

void ElementsTube::Init() {
  write_ = 0;
  previous_ = 0.0f;
  low_pass_ = 0.0f;
  for (float& v : line_) v = 0.0f;
}

void ElementsTube::Process(float f, float envelope, float damping, float timbre, float gain, float* in_out,
                           int size) {
  if (!(f > 1.0e-6f)) f = 1.0e-6f;
  float delay = 1.0f / f;
  // Notes too low for the line drop by octaves: 1/f = 3000 becomes 1500.
  for (int i = 0; i < 24 && delay >= static_cast<float>(kSize); ++i) delay *= 0.5f;
  // Keeps whole + 1 inside the line.
  if (delay >= static_cast<float>(kSize - 1)) delay = static_cast<float>(kSize - 2);
  const int whole = static_cast<int>(delay);
  const float frac = delay - static_cast<float>(whole);
  // The low-pass opens with timbre squared, capped below 1.
  float k = f * (1.0f + 256.0f * timbre * timbre);
  if (k > 0.995f) k = 0.995f;
  const float a = envelope > 1.0f ? 1.0f : envelope;
  const float d = 3.6f - 1.8f * damping;
  // The state in locals: stores to the line or to in_out would otherwise
  // reload it every sample.
  int write = write_;
  float previous = previous_;
  float low_pass = low_pass_;
  for (int i = 0; i < size; ++i) {
    const float x = in_out[i];
    const float z0 = line_[(write + whole) & (kSize - 1)];
    const float z1 = line_[(write + whole + 1) & (kSize - 1)];
    const float z = z0 + (z1 - z0) * frac;
    const float p = x * d + 0.8f;
    const float b = -0.95f * (z * a + previous) - p;
    previous = z;
    float y = p + b * (0.8f - 0.2f * b);
    if (y > 5.0f) y = 5.0f;
    if (y < -5.0f) y = -5.0f;
    line_[write] = 0.5f * y;
    low_pass += (y - low_pass) * k;
    in_out[i] = x + a * gain * low_pass;
    // The write position moves downward, so write + whole holds what was written whole samples
    // earlier.
    write = (write - 1) & (kSize - 1);
  }
  write_ = write;
  previous_ = previous;
  low_pass_ = low_pass;
}

}  // namespace fent::elements
