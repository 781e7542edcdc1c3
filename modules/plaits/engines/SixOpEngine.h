// 6-OP FM I, II and III: one engine playing patches of six-operator FM from
// a bank of 32 (one bank per model slot). HARMONICS picks the patch, TIMBRE
// the brightness of the modulators, MORPH the envelope speed (in drone mode,
// the position along the envelopes). Two voices alternate so a note rings on
// in its release while the next one starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/engines/Engine.h"
#include "modules/plaits/dsp/PlaitsHysteresisQuantizer.h"
#include "modules/plaits/fm/Dx7Patch.h"
#include "modules/plaits/fm/FmAlgorithms.h"
#include "modules/plaits/fm/SixOpVoiceSlot.h"

namespace fent::plaits {

class SixOpEngine : public Engine {
 public:
  // Factory patch bank 0..2 (one per slot it fills), or null out of range.
  static const uint8_t* FactoryBank(int index);

  void Init(PlaitsBufferAllocator* allocator) override;
  // Clears the buffers the engine keeps in the shared working memory, which
  // other models use while this one is not selected.
  void Reset() override;
  // Unpacks a 4096-byte bank; null leaves the engine silent until a bank
  // comes.
  void LoadUserData(const uint8_t* data) override;
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  const SixOpVoiceSlot& slot(int i) const { return slots_[i]; }
  int active_voice() const { return active_voice_; }
  const Dx7Patch* patch(int i) const { return bank_loaded_ ? &patches_[i] : nullptr; }

 private:
  static constexpr size_t kBusSize = 2 * kPlaitsBlockSize;

  PlaitsHysteresisQuantizer patch_selector_;
  FmAlgorithms algorithms_;
  Dx7Patch* patches_ = nullptr;
  SixOpVoiceSlot slots_[2];
  float* bus_buffer_ = nullptr;      // 3 buses of kBusSize
  float* overlap_buffer_ = nullptr;  // kPlaitsBlockSize
  int32_t active_voice_ = 1;
  int32_t rendered_voice_ = 0;
  bool bank_loaded_ = false;
};

}  // namespace fent::plaits
