/*
 * Adds chorus-like copies to a stereo block in place. Each input pair goes into one circular line,
 * left at w and right half a line further on. The write index moves downward, so reading at base +
 * d looks d samples into the past. Each output mixes three interpolated taps, whose delays are
 * swept by a slow and a fast table sine, one of them read from the other channel. Until Init
 * supplies the line, Process leaves the audio untouched. Phases and the write index persist across
 * blocks.
 */
#include "modules/plaits/dsp/chords/PlaitsEnsemble.h"

#include <algorithm>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsSineTable.h"

namespace fent::plaits {
namespace {

constexpr uint32_t kThirdUp = 1417339207u;         // +0.33 of a turn
constexpr uint32_t kThirdDown = 0u - 1460288881u;  // -0.34 of a turn
constexpr int kMask = PlaitsEnsemble::kLineSize - 1;

// Drops the interpolation: the top 9 bits index the table directly.
inline float CoarseSine(uint32_t phase) { return kPlaitsSineTable.v[phase >> 23]; }

// Reads linearly between two entries, and the mask wraps the index. A delay of 3.25 mixes the
// entries at 3 and 4 in a 3:1 ratio.
inline float ReadLine(const float* line, int base, float delay) {
  const int d = static_cast<int>(delay);
  const float t = delay - static_cast<float>(d);
  const float a = line[(base + d) & kMask];
  const float b = line[(base + d + 1) & kMask];
  return a + (b - a) * t;
}

}  // namespace

void PlaitsEnsemble::Init(PlaitsBufferAllocator* allocator) {
  line_ = allocator->Allocate<float>(kLineSize);
  write_position_ = 0;
  amount_ = 0.0f;
  depth_ = 0.0f;
  slow_phase_ = 0;
  fast_phase_ = 0;
}

void PlaitsEnsemble::Reset() {
  if (line_ != nullptr) std::fill(line_, line_ + kLineSize, 0.0f);
  write_position_ = 0;
}

void PlaitsEnsemble::Process(float* left, float* right, size_t size) {
  if (line_ == nullptr) return;
  float* line = line_;
  const float amount = amount_;
  const float depth = depth_;
  const float dry = 1.0f - 0.5f * amount;
  int w = write_position_;
  uint32_t slow = slow_phase_;
  uint32_t fast = fast_phase_;
  for (size_t i = 0; i < size; ++i) {
    // Decrementing before writing keeps older samples at higher indices.
    w = (w - 1) & kMask;
    line[w] = left[i];
    line[(w + 512) & kMask] = right[i];
    slow += 67289u;
    fast += 589980u;
    const float s0 = CoarseSine(slow);
    const float s1 = CoarseSine(slow + kThirdUp);
    const float s2 = CoarseSine(slow + kThirdDown);
    const float f0 = CoarseSine(fast);
    const float f1 = CoarseSine(fast + kThirdUp);
    const float f2 = CoarseSine(fast + kThirdDown);
    // The delays sweep 192 +- depth * 176 samples. At depth 1 they run 16..368, inside the
    // 512-sample half that holds one channel.
    const float d0 = 192.0f + depth * (160.0f * s0 + 16.0f * f0);
    const float d1 = 192.0f + depth * (160.0f * s1 + 16.0f * f1);
    const float d2 = 192.0f + depth * (160.0f * s2 + 16.0f * f2);
    const int r = w + 512;
    // The d2 tap reads the other channel, which blends some of the signal across the stereo field.
    const float wet_left =
        0.33f * (ReadLine(line, w, d0) + ReadLine(line, w, d1) + ReadLine(line, r, d2));
    const float wet_right =
        0.33f * (ReadLine(line, r, d0) + ReadLine(line, r, d1) + ReadLine(line, w, d2));
    // At amount 1 the dry signal drops to 0.5. At amount 0 the output equals the input.
    left[i] = wet_left * amount + left[i] * dry;
    right[i] = wet_right * amount + right[i] * dry;
  }
  write_position_ = w;
  slow_phase_ = slow;
  fast_phase_ = fast;
}

}  // namespace fent::plaits
