// The stereo ensemble on an effect slot at 48 kHz, returning the chorus
// alone (the core's dry part is taken back out). Audio thread only, after Init.
#include <cstdint>
#include <memory>
#include <new>

#include "core/module/ParamDesc.h"
#include "core/dsp/RingsEnsemble.h"
#include "core/fx/FxFactories.h"
#include "core/fx/FxParams.h"

namespace fent {
namespace {

class EnsembleFx final : public Effect {
 public:
  void Init() override {
    ensemble_.reset(new (std::nothrow) RingsEnsemble());
    ensemble_memory_.reset(new (std::nothrow) int16_t[RingsEnsemble::kMemorySize]());
    if (!ensemble_ || !ensemble_memory_) {
      ensemble_.reset();
      ensemble_memory_.reset();
      return;
    }
    ensemble_->Init(ensemble_memory_.get());
  }

  void Process(const float* params, const float* in_left, const float* in_right, float* out_left,
               float* out_right, int frames, float bpm) override {
    if (!ensemble_ || frames <= 0) {
      for (int n = 0; n < frames; ++n) out_left[n] = out_right[n] = 0.0f;
      return;
    }
    ensemble_->amount = 1.0f;
    ensemble_->depth = 12.8f + 115.2f * ClampUnit(params[kEnsembleDepth]);
    for (int n = 0; n < frames; ++n) {
      out_left[n] = in_left[n];
      out_right[n] = in_right[n];
    }
    ensemble_->Process(out_left, out_right, static_cast<size_t>(frames));
    // With amount 1 the core gives wet + input / 2: remove the input half.
    const float g = 0.32f + 1.28f * ClampUnit(params[kEnsembleAmount]);
    for (int n = 0; n < frames; ++n) {
      out_left[n] = g * (out_left[n] - 0.5f * in_left[n]);
      out_right[n] = g * (out_right[n] - 0.5f * in_right[n]);
    }
  }

 private:
  std::unique_ptr<RingsEnsemble> ensemble_;
  std::unique_ptr<int16_t[]> ensemble_memory_;
};

}  // namespace

Effect* CreateEnsembleFx() { return new (std::nothrow) EnsembleFx(); }

}  // namespace fent
