/*
 * Each Process call moves the write pointer back one place, so offset o from it reaches the sample
 * written o calls earlier. The left line sits at 0 and the right at 2048 in one 4096-sample
 * buffer, indexed through kMask.
 */
#include "core/fx/cores/CloudsPitchShifter.h"

#include <cmath>

#include "core/dsp/SaturateInt16.h"

namespace fent {
namespace {

constexpr int kMask = CloudsPitchShifter::kMemorySize - 1;
constexpr int kRightBase = 2048;
constexpr float kScale = 32768.0f;
constexpr float kInverseScale = 1.0f / 32768.0f;

// Linear interpolation between offsets whole and whole + 1 behind p, with base choosing the line.
inline float ReadInterpolated(const int16_t* m, int32_t p, int base, float o) {
  const int whole = static_cast<int>(o);
  const float frac = o - static_cast<float>(whole);
  const float x = static_cast<float>(m[(p + base + whole) & kMask]) * kInverseScale;
  const float y = static_cast<float>(m[(p + base + whole + 1) & kMask]) * kInverseScale;
  return x + (y - x) * frac;
}

}  // namespace

void CloudsPitchShifter::Init(int16_t* mem) {
  memory = mem;
  phase = 0.0f;
  ratio = 0.0f;
  size = kMaxSize;
  Clear();
}

void CloudsPitchShifter::Clear() {
  if (memory) {
    for (int i = 0; i < kMemorySize; ++i) memory[i] = 0;
  }
  write_ptr = 0;
}

void CloudsPitchShifter::Process(FloatFrame& frame) {
  if (!memory) return;
  // The pointer is decremented modulo 4096.
  const int32_t p = (write_ptr - 1) & kMask;
  write_ptr = p;

  // The phase moves by (1 - ratio)/size per sample. Ratio 1 holds it still, and ratio 2 with size
  // 1000 lowers it 0.001 per sample toward newer samples. One wrap each way; a phase of exactly 0
  // becomes 1.
  float ph = phase + (1.0f - ratio) / size;
  if (ph >= 1.0f) ph -= 1.0f;
  if (ph <= 0.0f) ph += 1.0f;
  // A step of a whole window or more (a ratio far out of range, a tiny
  // window) or a NaN setting must not carry the reads out of the line.
  if (!(ph >= 0.0f && ph <= 1.0f)) ph = std::isfinite(ph) ? ph - std::floor(ph) : 0.0f;
  phase = ph;

  // tri is 0 at phase 0 and 1, where the pos tap jumps, and 1 at 0.5, where the half tap wraps, so
  // each jump happens at zero weight.
  const float tri = 2.0f * (ph >= 0.5f ? 1.0f - ph : ph);
  // Out-of-range sizes, and NaN through the failed comparisons, fall back to 2047.
  const float window = size >= 0.0f && size <= kMaxSize ? size : kMaxSize;
  const float pos = ph * window;
  float half = pos + 0.5f * window;
  if (half >= window) half -= window;

  // Writing before reading lets offset 0 return the current input.
  memory[p] = SaturateInt16(frame.l * kScale);
  memory[(p + kRightBase) & kMask] = SaturateInt16(frame.r * kScale);

  frame.l = tri * ReadInterpolated(memory, p, 0, pos) + (1.0f - tri) * ReadInterpolated(memory, p, 0, half);
  frame.r = tri * ReadInterpolated(memory, p, kRightBase, pos) +
            (1.0f - tri) * ReadInterpolated(memory, p, kRightBase, half);
}

}  // namespace fent
