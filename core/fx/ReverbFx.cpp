// The plate reverb on an effect slot: the 32 kHz tank run through the rate
// bridge, fully wet. Audio thread only, after Init.
#include <cstdint>
#include <memory>
#include <new>

#include "core/module/ParamDesc.h"
#include "core/fx/cores/CloudsReverb.h"
#include "core/dsp/FloatFrame.h"
#include "core/fx/FxFactories.h"
#include "core/fx/FxParams.h"
#include "core/fx/Rate32Effect.h"

namespace fent {
namespace {

// Init allocates the reverb and its int16 memory without throwing. If either allocation fails,
// both are dropped, Ready reports false and Rate32Effect::Process outputs silence.
class ReverbFx final : public Rate32Effect {
 public:
  void Init() override {
    reverb_.reset(new (std::nothrow) CloudsReverb());
    reverb_memory_.reset(new (std::nothrow) int16_t[CloudsReverb::kMemorySize]());
    if (!reverb_ || !reverb_memory_) {
      reverb_.reset();
      reverb_memory_.reset();
      return;
    }
    // The reverb gets its memory before the bridge is initialised.
    reverb_->Init(reverb_memory_.get());
    reverb_->amount = 1.0f;
    bridge_.Init();
  }

 private:
  bool Ready() const override { return reverb_ != nullptr; }

  void ProcessChunk(const float* params, const float* in_l, const float* in_r, float* out_l,
                    float* out_r) override {
    CloudsReverb& reverb = *reverb_;
    // Each knob is clamped to 0..1 and mapped linearly. A time knob of 0.6 gives 0.35 + 0.378 =
    // 0.728, and a damping knob of 0.4 gives lp = 0.92 - 0.24 = 0.68.
    reverb.time = 0.35f + 0.63f * ClampUnit(params[kReverbTime]);
    reverb.lp = 0.92f - 0.6f * ClampUnit(params[kReverbDamping]);
    reverb.diffusion = 0.45f + 0.3f * ClampUnit(params[kReverbDiffusion]);
    reverb.input_gain = 0.05f + 0.45f * ClampUnit(params[kReverbInput]);
    // amount is set to 1 on every chunk, keeping the output fully wet.
    reverb.amount = 1.0f;
    FloatFrame frames32[Rate32Bridge::kChunk];
    // The 32 bridged samples are packed into frames, which the reverb processes in place and which
    // are then unpacked into the two outputs.
    for (int k = 0; k < Rate32Bridge::kChunk; ++k) frames32[k] = {in_l[k], in_r[k]};
    reverb.Process(frames32, Rate32Bridge::kChunk);
    for (int k = 0; k < Rate32Bridge::kChunk; ++k) {
      out_l[k] = frames32[k].l;
      out_r[k] = frames32[k].r;
    }
  }

  std::unique_ptr<CloudsReverb> reverb_;
  std::unique_ptr<int16_t[]> reverb_memory_;
};

}  // namespace

Effect* CreateReverbFx() { return new (std::nothrow) ReverbFx(); }

}  // namespace fent
