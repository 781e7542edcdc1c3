/*
 * Runs the ensemble one frame at a time. Each input frame is written into both halves of the
 * 16-bit circular memory, the two sine phases step on, and three modulated offsets read
 * interpolated taps that are mixed with the dry signal. Process loads the write pointer and both
 * phases at its start and stores them back at its end, so successive calls carry on from each
 * other.
 */
#include "core/dsp/RingsEnsemble.h"

#include <cmath>

#include "core/dsp/SaturateInt16.h"

namespace fent {
namespace {

constexpr int kMask = RingsEnsemble::kMemorySize - 1;
// The right line is held at this offset within the same 4096-sample ring.
constexpr int kRightBase = 2048;
constexpr int kSineSize = 4096;
constexpr int kThirdOfCycle = 1365;  // 120 degrees of the sine table
constexpr float kScale = 32768.0f;
constexpr float kInverseScale = 1.0f / 32768.0f;

constexpr float kSlowIncrement = 1.57e-5f;
constexpr float kSlowWrap = 0.9999843f;
constexpr float kFastIncrement = 1.37e-4f;
constexpr float kFastWrap = 0.999863f;

// Reads o samples past p + base, interpolating linearly between the two neighbouring samples.
// Because o stays positive (between 34 and 2014 with depth clamped to 900), the truncation acts as
// a floor, and the mask wraps both indices.
inline float Tap(const int16_t* m, int32_t p, int base, float o) {
  const int whole = static_cast<int>(o);
  const float frac = o - static_cast<float>(whole);
  const float x = static_cast<float>(m[(p + base + whole) & kMask]) * kInverseScale;
  const float y = static_cast<float>(m[(p + base + whole + 1) & kMask]) * kInverseScale;
  return x + (y - x) * frac;
}

}  // namespace

const float* EnsembleSineTable() {
  struct Table {
    float v[kSineSize];
    Table() {
      for (int i = 0; i < kSineSize; ++i) {
        v[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * i / kSineSize));
      }
    }
  };
  static const Table table;
  return table.v;
}

void RingsEnsemble::Init(int16_t* mem) {
  memory = mem;
  if (memory) {
    for (int i = 0; i < kMemorySize; ++i) memory[i] = 0;
  }
  write_ptr = 0;
  phase[0] = phase[1] = 0.0f;
  amount = 0.0f;
  depth = 0.0f;
  // This builds the table during Init rather than at the first Process.
  EnsembleSineTable();
}

void RingsEnsemble::Process(float* left, float* right, size_t size) {
  if (!memory) return;
  const float* sine = EnsembleSineTable();
  const float wet_gain = amount;
  // With amount 1 the wet gain is 1 and the dry gain 0.5; with amount 0 the input passes through
  // unchanged.
  const float dry_gain = 1.0f - 0.5f * amount;
  // The taps stay between 1 and 2046 samples back whatever depth is given.
  const float d = depth > 0.0f ? (depth < 900.0f ? depth : 900.0f) : 0.0f;
  int32_t ptr = write_ptr;
  float slow = phase[0];
  float fast = phase[1];

  for (size_t n = 0; n < size; ++n) {
    // The write pointer runs backwards, so ptr + o is the sample written o frames ago.
    ptr = (ptr - 1) & kMask;
    const float a = left[n];
    const float b = right[n];

    // On a wrap, subtracting kSlowWrap (one minus the increment) is the same as adding the
    // increment and subtracting 1, which keeps the phase in [0, 1).
    slow = slow + kSlowIncrement >= 1.0f ? slow - kSlowWrap : slow + kSlowIncrement;
    fast = fast + kFastIncrement >= 1.0f ? fast - kFastWrap : fast + kFastIncrement;
    const int i1 = static_cast<int>(slow * kSineSize);
    const int i2 = static_cast<int>(fast * kSineSize);
    float m[3];
    for (int k = 0; k < 3; ++k) {
      const float s = sine[(i1 + kThirdOfCycle * k) & (kSineSize - 1)];
      const float f = sine[(i2 + kThirdOfCycle * k) & (kSineSize - 1)];
      m[k] = 1024.0f + d * s + 0.1f * d * f;
    }

    memory[ptr] = SaturateInt16(a * kScale);
    memory[(ptr + kRightBase) & kMask] = SaturateInt16(b * kScale);

    // Each side takes two taps from its own line and the third-phase tap from the other line;
    // wet_r mirrors wet_l with the lines swapped.
    const float wet_l = 0.33f * (Tap(memory, ptr, 0, m[0]) + Tap(memory, ptr, 0, m[1]) +
                                 Tap(memory, ptr, kRightBase, m[2]));
    const float wet_r = 0.33f * (Tap(memory, ptr, kRightBase, m[0]) +
                                 Tap(memory, ptr, kRightBase, m[1]) + Tap(memory, ptr, 0, m[2]));
    left[n] = wet_l * wet_gain + a * dry_gain;
    right[n] = wet_r * wet_gain + b * dry_gain;
  }

  write_ptr = ptr;
  phase[0] = slow;
  phase[1] = fast;
}

}  // namespace fent
