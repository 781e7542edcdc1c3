// The granular effect of type "clouds": the granular processor on an effect
// slot, run at 32 kHz in 32-frame chunks through the rate bridge, its 12 knobs
// turned into mode, quality and processor parameters at every chunk.
//
// Threads: the factory and Init (which allocates) run on the main thread;
// Process runs on the audio thread; IsFrozen is read by the interface without
// the engine mutex, so the frozen flag is a relaxed atomic.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "core/module/ParamDesc.h"
#include "core/fx/clouds/CloudsProcessor.h"
#include "core/fx/FxFactories.h"
#include "core/fx/Rate32Effect.h"

namespace fent {
namespace {

enum CloudsKnob {
  kPosition = 0,
  kSize,
  kPitch,
  kDensity,
  kTexture,
  kBlend,
  kSpread,
  kFeedback,
  kReverb,
  kMode,
  kFreeze,
  kQuality,
};

class CloudsFx final : public Rate32Effect {
 public:
  static constexpr size_t kLargeMemory = 118784;
  static constexpr size_t kSmallMemory = 65408;

  ~CloudsFx() override {
    delete processor_;
    delete[] large_memory_;
    delete[] small_memory_;
  }

  void Init() override {
    large_memory_ = new (std::nothrow) uint8_t[kLargeMemory]();
    small_memory_ = new (std::nothrow) uint8_t[kSmallMemory]();
    processor_ = new (std::nothrow) CloudsProcessor();
    if (!large_memory_ || !small_memory_ || !processor_) {
      std::printf("[fentrola] clouds: not enough memory, the effect stays silent\n");
      delete processor_;
      delete[] large_memory_;
      delete[] small_memory_;
      processor_ = nullptr;
      large_memory_ = small_memory_ = nullptr;
      return;
    }
    processor_->Init(large_memory_, kLargeMemory, small_memory_, kSmallMemory);
    bridge_.Init();
  }

  bool IsFrozen() const override { return frozen_.load(std::memory_order_relaxed); }

 private:
  bool Ready() const override { return processor_ != nullptr; }

  static int16_t ToShort(float x) {
    float v = x * 32767.0f;
    if (!(v > -32767.0f)) v = std::isnan(v) ? 0.0f : -32767.0f;
    if (v > 32767.0f) v = 32767.0f;
    return static_cast<int16_t>(v);
  }

  void ProcessChunk(const float* params, const float* in_left, const float* in_right, float* out_left,
                    float* out_right) override {
    constexpr int kChunk = Rate32Bridge::kChunk;
    ShortFrame in[kChunk];
    ShortFrame out[kChunk];
    for (int i = 0; i < kChunk; ++i) in[i] = ShortFrame{ToShort(in_left[i]), ToShort(in_right[i])};

    // Option indices floor(3x + 0.5) held to 0..3 (NaN reads as 0); the
    // 8-bit flag is index > 1, which the hold does not change.
    const int quality = OptionIndex(params[kQuality], 4);
    const int mode = OptionIndex(params[kMode], 4);
    processor_->set_playback_mode(mode);
    processor_->SetQuality((quality & 1) ? 1 : 2, quality > 1);
    processor_->Prepare();

    CloudsParameters& p = processor_->mutable_parameters();
    p.position = ClampUnit(params[kPosition]);
    p.size = ClampUnit(params[kSize]);
    // A knob value that is not finite acts as the knob's lowest value.
    const float pitch = std::isfinite(params[kPitch]) ? params[kPitch] : 0.0f;
    p.pitch = 48.0f * pitch - 24.0f;
    p.density = ClampUnit(params[kDensity]);
    p.texture = ClampUnit(params[kTexture]);
    p.dry_wet = ClampUnit(params[kBlend]);
    p.stereo_spread = ClampUnit(params[kSpread]);
    p.feedback = ClampUnit(params[kFeedback]);
    p.reverb = ClampUnit(params[kReverb]);
    // floor(x + 0.5) > 0.
    p.freeze = ClampUnit(params[kFreeze]) >= 0.5f;
    frozen_.store(p.freeze, std::memory_order_relaxed);

    processor_->Process(in, out, kChunk);
    constexpr float kToFloat = 1.0f / 32768.0f;
    for (int i = 0; i < kChunk; ++i) {
      out_left[i] = static_cast<float>(out[i].l) * kToFloat;
      out_right[i] = static_cast<float>(out[i].r) * kToFloat;
    }
  }

  CloudsProcessor* processor_ = nullptr;
  uint8_t* large_memory_ = nullptr;
  uint8_t* small_memory_ = nullptr;
  std::atomic<bool> frozen_{false};
};

}  // namespace

Effect* CreateCloudsFx() { return new (std::nothrow) CloudsFx(); }

}  // namespace fent
