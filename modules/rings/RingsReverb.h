// A stereo plate-style reverb on a 32768-sample ring of 16-bit values: four
// allpass diffusers in series feed two cross-coupled tanks, each a one-pole
// low-pass, two allpasses and a delay whose read point a slow cosine sweeps.
// The ring belongs to the module that owns the reverb; its users set the
// five parameters before each block.
#pragma once

#include <cstdint>

#include "core/dsp/SaturateInt16.h"

namespace fent::rings {

class RingsReverb {
 public:
  static constexpr int kSize = 32768;
  static constexpr int kMask = kSize - 1;

  // Takes the memory (cleared by its owner) and sets the defaults.
  void Init(int16_t* memory);
  void Process(float* left, float* right, int size) { Run<false>(left, right, size); }
  void ResetWritePointer() { write_ = 0; }

  float amount = 0.0f;
  float input_gain = 0.0f;
  float time = 0.0f;
  float diffusion = 0.625f;
  float low_pass = 0.7f;

 protected:
  struct Lfo {
    float previous, current, coefficient;
    void Step() {
      const float next = coefficient * current - previous;
      previous = current;
      current = next;
    }
  };

  // kVariant: the 32 kHz space reverb, which also wobbles a point inside
  // the first diffuser and reads its tanks at other points.
  template <bool kVariant>
  void Run(float* left, float* right, int size);
  // One frame after another.
  template <bool kVariant>
  void RunFrames(float* left, float* right, int size);
  // The space reverb four frames side by side; false (nothing done) where
  // the group cannot run that way.
  bool RunSpaceFour(float* left, float* right);

  float Read(int offset) const { return static_cast<float>(memory_[(write_ + offset) & kMask]) * (1.0f / 32768.0f); }
  float ReadInterpolated(int base, float offset) const {
    const int whole = static_cast<int>(offset);
    const float f = offset - static_cast<float>(whole);
    const float a = Read(base + whole);
    const float b = Read(base + whole + 1);
    return a + (b - a) * f;
  }
  void Write(int offset, float v) { memory_[(write_ + offset) & kMask] = SaturateInt16(v * 32768.0f); }

  int16_t* memory_ = nullptr;
  int32_t write_ = 0;
  Lfo lfo1_{0.49999911f, 0.5f, 1.9999964f};
  Lfo lfo2_{0.49999967f, 0.5f, 1.9999987f};
  float lp1_ = 0.0f;
  float lp2_ = 0.0f;
};

// Line layout: base and length of each segment of the ring.
namespace reverb_layout {
constexpr int kDiffuserBase[4] = {0, 151, 366, 686};
constexpr int kDiffuserLength[4] = {150, 214, 319, 527};
constexpr int kTank1ApA = 1214, kTank1ApALength = 2182;
constexpr int kTank1ApB = 3397, kTank1ApBLength = 2690;
constexpr int kTank1Delay = 6088;
constexpr int kTank2ApA = 10590, kTank2ApALength = 2525;
constexpr int kTank2ApB = 13116, kTank2ApBLength = 2197;
constexpr int kTank2Delay = 15314;
}  // namespace reverb_layout

template <bool kVariant>
void RingsReverb::Run(float* left, float* right, int size) {
  if (memory_ == nullptr) return;
  if constexpr (kVariant) {
    int n = 0;
    for (; n + 4 <= size; n += 4) {
      if (!RunSpaceFour(left + n, right + n)) RunFrames<true>(left + n, right + n, 4);
    }
    RunFrames<true>(left + n, right + n, size - n);
  } else {
    RunFrames<false>(left, right, size);
  }
}

template <bool kVariant>
void RingsReverb::RunFrames(float* left, float* right, int size) {
  using namespace reverb_layout;
  const float k = diffusion;
  const float gain = input_gain;
  const float feedback = time;
  const float lp = low_pass;
  const float wet = amount;
  for (int n = 0; n < size; ++n) {
    write_ = (write_ - 1) & kMask;
    if ((write_ & 31) == 0) {
      lfo1_.Step();
      lfo2_.Step();
    }
    const float lfo1 = lfo1_.previous;
    const float lfo2 = lfo2_.previous;
    if constexpr (kVariant) {
      const float t = 50.0f + 80.0f * lfo1;
      const int whole = static_cast<int>(t);
      const float f = t - static_cast<float>(whole);
      const float a = memory_[(write_ + whole) & kMask];
      const float b = memory_[(write_ + whole + 1) & kMask];
      memory_[(write_ + 100) & kMask] = static_cast<int16_t>(a + (b - a) * f);
    }
    float x = (left[n] + right[n]) * gain;
    for (int d = 0; d < 4; ++d) {
      const float t = Read(kDiffuserBase[d] + kDiffuserLength[d] - 1);
      const float head = x + k * t;
      Write(kDiffuserBase[d], head);
      x = t - k * head;
    }
    // Tank 1.
    {
      const float tap = kVariant ? ReadInterpolated(kTank2Delay, 6261.0f + 100.0f * lfo2)
                                 : ReadInterpolated(kTank2Delay, 6286.0f + 50.0f * lfo2);
      lp1_ += lp * (x + feedback * tap - lp1_);
      float t = Read(kTank1ApA + kTank1ApALength - 1);
      float head = lp1_ - k * t;
      Write(kTank1ApA, head);
      float y = t + k * head;
      t = Read(kTank1ApB + kTank1ApBLength - 1);
      head = y + k * t;
      Write(kTank1ApB, head);
      y = t - k * head;
      Write(kTank1Delay, y);
      left[n] += wet * (2.0f * y - left[n]);
    }
    // Tank 2.
    {
      const float tap = kVariant ? Read(kTank1Delay + 4500) : ReadInterpolated(kTank1Delay, 4480.0f + 40.0f * lfo1);
      lp2_ += lp * (x + feedback * tap - lp2_);
      float t = Read(kTank2ApA + kTank2ApALength - 1);
      float head = lp2_ + k * t;
      Write(kTank2ApA, head);
      float y = t - k * head;
      t = Read(kTank2ApB + kTank2ApBLength - 1);
      head = y - k * t;
      Write(kTank2ApB, head);
      y = t + k * head;
      Write(kTank2Delay, y);
      right[n] += wet * (2.0f * y - right[n]);
    }
  }
}

}  // namespace fent::rings
