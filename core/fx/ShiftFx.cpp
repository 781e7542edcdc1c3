// The pitch shifter on an effect slot at 48 kHz inside a soft-clipped,
// low-passed feedback loop (feedback at +12 semitones rises an octave per
// pass: shimmer). Wet only. Audio thread only, after Init.
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "core/module/ParamDesc.h"
#include "core/fx/cores/CloudsPitchShifter.h"
#include "core/dsp/FloatFrame.h"
#include "core/dsp/SoftClip.h"
#include "core/fx/FxFactories.h"
#include "core/fx/FxParams.h"

namespace fent {
namespace {

class ShiftFx final : public Effect {
 public:
  void Init() override {
    shifter_.reset(new (std::nothrow) CloudsPitchShifter());
    shifter_memory_.reset(new (std::nothrow) int16_t[CloudsPitchShifter::kMemorySize]());
    if (!shifter_ || !shifter_memory_) {
      shifter_.reset();
      shifter_memory_.reset();
      return;
    }
    shifter_->Init(shifter_memory_.get());
  }

  void Process(const float* params, const float* in_left, const float* in_right, float* out_left,
               float* out_right, int frames, float bpm) override {
    if (!shifter_) {
      for (int n = 0; n < frames; ++n) out_left[n] = out_right[n] = 0.0f;
      return;
    }
    CloudsPitchShifter& shifter = *shifter_;
    // -24..+24 semitones plus -1..+1 fine. Held to the knob range: far
    // outside it the sweep would outrun the window.
    const float pitch = ClampUnit(params[kShiftPitch]);
    const float fine = ClampUnit(params[kShiftFine]);
    shifter.ratio = std::exp2((48.0f * pitch + 2.0f * fine) / 12.0f - 25.0f / 12.0f);
    const float s = ClampUnit(params[kShiftSize]);
    shifter.size += (128.0f + 1919.0f * s * s * s - shifter.size) * 0.05f;
    const float fb = ClampUnit(params[kShiftFeedback]) * 0.85f;
    const float a = 0.05f + 0.9f * ClampUnit(params[kShiftTone]);

    float fb_l = feedback_[0], fb_r = feedback_[1];
    float tone_l = tone_state_[0], tone_r = tone_state_[1];
    for (int n = 0; n < frames; ++n) {
      FloatFrame frame = {in_left[n] + SoftClip(fb * fb_l), in_right[n] + SoftClip(fb * fb_r)};
      shifter.Process(frame);
      tone_l += (frame.l - tone_l) * a;
      tone_r += (frame.r - tone_r) * a;
      fb_l = tone_l;
      fb_r = tone_r;
      out_left[n] = tone_l;
      out_right[n] = tone_r;
    }
    feedback_[0] = fb_l;
    feedback_[1] = fb_r;
    tone_state_[0] = tone_l;
    tone_state_[1] = tone_r;
  }

 private:
  std::unique_ptr<CloudsPitchShifter> shifter_;
  std::unique_ptr<int16_t[]> shifter_memory_;
  float feedback_[2] = {0.0f, 0.0f};
  float tone_state_[2] = {0.0f, 0.0f};
};

}  // namespace

Effect* CreateShiftFx() { return new (std::nothrow) ShiftFx(); }

}  // namespace fent
