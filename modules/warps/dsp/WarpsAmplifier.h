// Input stage of the modulator signal: a power follower gates very quiet
// input (so background hiss is not driven up), then a drive gain with a
// level-compensated soft saturation, both ramped across the block so a
// turned knob does not click.
//
// Threads: the voice's rendering thread only.
#pragma once

#include "core/dsp/SoftClip.h"
#include "core/dsp/Float4.h"
#include "modules/warps/dsp/WarpsStereoFrame.h"

namespace fent::warps {

class WarpsAmplifier {
 public:
  void Init() {
    power_ = 0.0f;
    pre_gain_ = 0.0f;
    post_gain_ = 0.0f;
  }

  // Reads the second channel of n frames; writes n floats. drive 0..1;
  // saturation 0 (clean gain) .. 1 (fully saturated).
  void Process(const WarpsStereoFrame* in, float* out, int n, float drive, float saturation) {
    if (n <= 0) return;
    float power = power_;
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(in[i].r) * (1.0f / 32768.0f);
      const float e = x * x - power;
      power += (e > 0.0f ? 0.1f : 0.0001f) * e;
      const float gate = power <= 0.0001f ? power * 10000.0f : 1.0f;
      out[i] = x * gate;
    }
    power_ = power;

    const float d = drive;
    const float d2 = d * d;
    const float d3 = d2 * d;
    const float d7 = d3 * d3 * d;
    const float pre_target = 0.5f * d - 0.5f * d3 + 24.0f * d7;
    const float u = 0.33f + (2.0f - d) * d * (pre_target - 0.33f);
    const float post_target = 1.0f / SoftClip(u);
    const float pre_step = (pre_target - pre_gain_) / static_cast<float>(n);
    const float post_step = (post_target - post_gain_) / static_cast<float>(n);
    float pre = pre_gain_, post = post_gain_;
    // The gain ramps are chains of additions, laid out first; the shaping
    // then runs four frames at a time.
    float pre_ramp[kMaxFrames], post_ramp[kMaxFrames];
    for (int done = 0; done < n; done += kMaxFrames) {
      const int count = n - done < kMaxFrames ? n - done : kMaxFrames;
      float* const block = out + done;
      for (int i = 0; i < count; ++i) {
        pre += pre_step;
        post += post_step;
        pre_ramp[i] = pre;
        post_ramp[i] = post;
      }
      int i = 0;
      const Float4 s = Splat4(saturation);
      const Float4 one = Splat4(1.0f), three = Splat4(3.0f);
      for (; i + 4 <= count; i += 4) {
        const Float4 y = Load4(block + i) * Load4(pre_ramp + i);
        Float4 clipped = SoftLimit(y);  // SoftClip: flat beyond +-3
        clipped = y > three ? one : clipped;
        clipped = y < -three ? -one : clipped;
        Store4(block + i, y + s * (Load4(post_ramp + i) * clipped - y));
      }
      for (; i < count; ++i) {
        const float y = block[i] * pre_ramp[i];
        block[i] = y + saturation * (post_ramp[i] * SoftClip(y) - y);
      }
    }
    pre_gain_ = pre_target;
    post_gain_ = post_target;
  }

  float power() const { return power_; }

 private:
  static constexpr int kMaxFrames = 96;  // frames per pass of the shaping

  float power_ = 0.0f;
  float pre_gain_ = 0.0f;
  float post_gain_ = 0.0f;
};

}  // namespace fent::warps
