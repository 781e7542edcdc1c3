/*
 * Applies a stereo chorus in place. Each sample writes the mid signal into a 16-bit ring that is
 * addressed downwards, then reads two interpolated taps per side. The taps are centred 1200 and
 * 800 samples back and swept by depth times the sine or cosine of two slow phases. amount scales
 * the wet sum, and the dry signal keeps 1 - amount / 2.
 */
#include "modules/rings/RingsChorus.h"

#include "core/dsp/SaturateInt16.h"
#include "modules/rings/RingsTables.h"

namespace fent::rings {
namespace {

inline float SineAt(const float* sine, float phase, int offset) {
  const float p = phase * static_cast<float>(kSineSize);
  const int i = static_cast<int>(p);
  const float f = p - static_cast<float>(i);
  // Masking needs kSineSize to be a power of two. An offset of 1024 reads a quarter cycle later,
  // giving the cosine, so the table must extend past its period; the tests show entries 1024 and
  // 4096 + 1024 both equal 1.
  const int j = (i & (kSineSize - 1)) + offset;
  return sine[j] + (sine[j + 1] - sine[j]) * f;
}

}  // namespace

void RingsChorus::Init(int16_t* memory) {
  memory_ = memory;
  write_ = 0;
  phase1_ = phase2_ = 0.0f;
  amount = depth = 0.0f;
}

void RingsChorus::Process(float* left, float* right, int size) {
  if (memory_ == nullptr) return;
  const float* sine = SineTable();
  constexpr int kMask = kSize - 1;
  // The taps stay inside the line whatever depth is asked for.
  const float d = depth > 0.0f ? (depth < 700.0f ? depth : 700.0f) : 0.0f;
  auto tap = [&](float offset) {
    const int whole = static_cast<int>(offset);
    const float f = offset - static_cast<float>(whole);
    const float a = memory_[(write_ + whole) & kMask];
    const float b = memory_[(write_ + whole + 1) & kMask];
    return (a + (b - a) * f) * (1.0f / 32768.0f);
  };
  for (int i = 0; i < size; ++i) {
    // write_ moves down, so write_ + whole addresses the sample written that many samples ago.
    write_ = (write_ - 1) & kMask;
    phase1_ += 4.17e-6f;
    if (phase1_ >= 1.0f) phase1_ -= 1.0f;
    phase2_ += 5.417e-6f;
    if (phase2_ >= 1.0f) phase2_ -= 1.0f;
    const float l = left[i];
    const float r = right[i];
    // (l + r) x 16384 stores the mid at full int16 scale, and tap divides by 32768 to undo it.
    memory_[write_] = SaturateInt16((l + r) * 16384.0f);
    const float s1 = SineAt(sine, phase1_, 0);
    const float c1 = SineAt(sine, phase1_, 1024);
    const float s2 = SineAt(sine, phase2_, 0);
    const float c2 = SineAt(sine, phase2_, 1024);
    const float wet_l = 0.5f * (tap(d * s1 + 1200.0f) + tap(d * s2 + 800.0f));
    const float wet_r = 0.5f * (tap(d * c1 + 800.0f) + tap(d * c2 + 1200.0f));
    left[i] = wet_l * amount + l * (1.0f - 0.5f * amount);
    right[i] = wet_r * amount + r * (1.0f - 0.5f * amount);
  }
}

}  // namespace fent::rings
