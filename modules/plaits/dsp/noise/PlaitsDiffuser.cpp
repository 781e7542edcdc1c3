/*
 * Diffuses a block in place through 16-bit fixed-point delay lines packed into one circular
 * buffer. The chain is three fixed all-passes, a fourth whose delay the LFO sways, a feedback tap
 * from the loop line and a one-pole low-pass. Two more all-passes follow, and their output feeds
 * the loop line and forms the wet signal. Addresses are relative to a write position that moves
 * back one cell per sample, so address d reads what was written d samples earlier.
 */
#include "modules/plaits/dsp/noise/PlaitsDiffuser.h"

#include <cstring>
#include <initializer_list>

#include "modules/plaits/PlaitsBufferAllocator.h"

namespace fent::plaits {
namespace {

// Works as a wrap mask only because kCells is a power of two.
constexpr int32_t kMask = PlaitsDiffuser::kCells - 1;

// Lines follow each other in memory, each one cell longer than its length.
struct Line {
  int32_t base;
  int32_t length;
  int32_t tail() const { return base + length - 1; }
};
// Each base is the previous base plus its length plus one; the spare cell takes the interpolated
// reads at the top of a modulated range, e.g. 400 + 43 + 1 = 444 in the fourth all-pass.
constexpr Line kAllPass1{0, 126};
constexpr Line kAllPass2{127, 180};
constexpr Line kAllPass3{308, 269};
constexpr Line kAllPass4{578, 444};
constexpr Line kDecayA{1023, 1653};
constexpr Line kDecayB{2677, 2010};
constexpr Line kLoop{4688, 3411};
static_assert(kLoop.base + kLoop.length + 1 <= static_cast<int32_t>(PlaitsDiffuser::kCells));

constexpr float kAllPassGain = 0.625f;

}  // namespace

void PlaitsDiffuser::Init(PlaitsBufferAllocator* allocator) {
  write_position_ = 0;
  cells_ = allocator->Allocate<int16_t>(kCells);
  // Starting near the cosine's peak gives a swing of about 0.5, so lfo stays roughly within 0..1.
  lfo_previous_ = 0.49999997f;
  lfo_current_ = 0.5f;
  lfo_coefficient_ = 1.9999976f;
  lp_ = 0.0f;
}

void PlaitsDiffuser::Clear() {
  if (cells_ != nullptr) std::memset(cells_, 0, kCells * sizeof(int16_t));
  write_position_ = 0;
}

float PlaitsDiffuser::Read(int32_t address) const {
  // The int16 range divided by 4096 leaves about ±8 of headroom.
  return static_cast<float>(cells_[(write_position_ + address) & kMask]) * (1.0f / 4096.0f);
}

float PlaitsDiffuser::ReadInterpolated(int32_t base, float delay) const {
  const int32_t whole = static_cast<int32_t>(delay);
  const float fraction = delay - static_cast<float>(whole);
  const float a = Read(base + whole);
  const float b = Read(base + whole + 1);
  return a + (b - a) * fraction;
}

void PlaitsDiffuser::Write(int32_t address, float value) {
  float x = value * 4096.0f;
  // Saturates to the int16 range; the cast then truncates the fraction toward zero.
  if (!(x > -32768.0f)) x = -32768.0f;  // NaN saturates low
  if (x > 32767.0f) x = 32767.0f;
  cells_[(write_position_ + address) & kMask] = static_cast<int16_t>(x);
}

void PlaitsDiffuser::Process(float* in_out, size_t size, float amount, float reverberation) {
  if (cells_ == nullptr) return;
  constexpr float k = kAllPassGain;
  for (size_t i = 0; i < size; ++i) {
    // Moving the write position back, rather than the taps forward, ages every stored cell by one
    // sample.
    write_position_ = (write_position_ - 1) & kMask;
    if ((write_position_ & 31) == 0) {
      const float next = lfo_coefficient_ * lfo_current_ - lfo_previous_;
      lfo_previous_ = lfo_current_;
      lfo_current_ = next;
    }
    const float lfo = lfo_previous_ + 0.5f;

    float a = in_out[i];
    for (const Line& line : {kAllPass1, kAllPass2, kAllPass3}) {
      const float t = Read(line.tail());
      a += k * t;
      Write(line.base, a);
      a = -k * a + t;
    }
    {
      // The delay swings between 400 and 443 samples with lfo.
      const float t = ReadInterpolated(kAllPass4.base, 400.0f + 43.0f * lfo);
      a += k * t;
      Write(kAllPass4.base, a);
      a = -k * a + t;
    }
    // reverberation 0 cuts the loop; the loop tap swings between 3070 and 3410 samples.
    a += reverberation * ReadInterpolated(kLoop.base, 3070.0f + 340.0f * lfo);
    lp_ += 0.75f * (a - lp_);
    a = lp_;
    {
      const float t = Read(kDecayA.tail());
      // Sign-flipped all-pass: the same structure with −k.
      a -= k * t;
      Write(kDecayA.base, a);
      a = k * a + t;
    }
    {
      const float t = Read(kDecayB.tail());
      a += k * t;
      Write(kDecayB.base, a);
      a = -k * a + t;
    }
    Write(kLoop.base, a);
    const float wet = 2.0f * a;
    // amount 1 outputs only 2a, and 0 leaves the input untouched.
    in_out[i] += amount * (wet - in_out[i]);
  }
}

}  // namespace fent::plaits
