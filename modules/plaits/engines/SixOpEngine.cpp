/*
 * Plays six-operator FM patches from a 32-patch bank through two voice slots. LoadUserData unpacks
 * a packed bank into the shared working memory. Render picks a patch from HARMONICS through a
 * hysteresis quantizer. It then either drives both slots as a drone placed by MORPH, or hands each
 * rising edge to the other slot so the previous note can release. Each call computes only one
 * slot, for two blocks, and overlaps it with the other slot's tail, so each slot keeps an unbroken
 * timeline at half the calls.
 */
#include "modules/plaits/engines/SixOpEngine.h"

#include <cstring>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsSoftLimit.h"
#include "modules/plaits/fm/SixOpFactoryBanks.h"

namespace fent::plaits {
namespace {

// Two seconds of the LFO's timeline across MORPH in drone mode.
constexpr float kDroneLfoSpan = 2.0f * kPlaitsSampleRate;

}  // namespace

// Indices outside the compiled factory banks give null, which LoadUserData treats as no bank at
// all.
const uint8_t* SixOpEngine::FactoryBank(int index) {
  if (index < 0 || index >= kSixOpFactoryBankCount) return nullptr;
  return kSixOpFactoryBanks[index];
}

// Starting active_voice_ at 1 makes the first rising edge flip to slot 0. With bank_loaded_ false,
// the engine stays silent until LoadUserData brings a bank.
void SixOpEngine::Init(PlaitsBufferAllocator* allocator) {
  patch_selector_.Init(kDx7PatchesPerBank, 0.005f, 32.0f, -0.5f);
  algorithms_.Init();
  for (SixOpVoiceSlot& slot : slots_) slot.Init(&algorithms_, kPlaitsSampleRate);
  bus_buffer_ = allocator->Allocate<float>(3 * kBusSize);
  overlap_buffer_ = allocator->Allocate<float>(kPlaitsBlockSize);
  patches_ = allocator->Allocate<Dx7Patch>(kDx7PatchesPerBank);
  active_voice_ = 1;
  rendered_voice_ = 0;
  bank_loaded_ = false;
  Reset();
}

void SixOpEngine::Reset() {
  // Buffers that are still null, before Init has allocated them, are skipped.
  if (bus_buffer_ != nullptr) std::memset(bus_buffer_, 0, 3 * kBusSize * sizeof(float));
  if (overlap_buffer_ != nullptr) {
    std::memset(overlap_buffer_, 0, kPlaitsBlockSize * sizeof(float));
  }
}

void SixOpEngine::LoadUserData(const uint8_t* data) {
  bank_loaded_ = false;
  // A null bank, or patch storage not yet allocated, leaves bank_loaded_ false, so Render writes
  // zeros.
  if (data != nullptr && patches_ != nullptr) {
    for (int i = 0; i < kDx7PatchesPerBank; ++i) {
      Dx7PatchUnpack(data + i * kDx7PackedPatchSize, &patches_[i]);
    }
    bank_loaded_ = true;
  }
  // The slots' patch pointers would now point at other patches: forget them
  // so the next render sets them again.
  for (SixOpVoiceSlot& slot : slots_) slot.SetPatch(nullptr);
}

void SixOpEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                         size_t size, bool* already_enveloped) {
  // Clamping to one block keeps the 2 x size render inside a bus of kBusSize, which is two blocks.
  if (size > kPlaitsBlockSize) size = kPlaitsBlockSize;
  if (!bank_loaded_ || bus_buffer_ == nullptr || overlap_buffer_ == nullptr) {
    std::memset(out, 0, size * sizeof(float));
    std::memset(aux, 0, size * sizeof(float));
    return;
  }

  // The 1.02 scaling lets the top patch come before the knob's end. As the tests expect, 0.5 gives
  // 0.51 x 32 = 16.32, which is patch 16.
  const int index = patch_selector_.Process(0, parameters.harmonics * 1.02f);
  const Dx7Patch* patch = &patches_[index];

  // Drone mode: the gate stays low and slot 0 is held on sustain. MORPH places slot 0's LFO along
  // a two-second span instead of stepping it, and both slots read that same modulation.
  if (parameters.trigger & kTriggerUnpatched) {
    SixOpLfo& lfo = slots_[0].lfo;
    lfo.SetTime(parameters.morph * kDroneLfoSpan);
    slots_[0].SetPatch(patch);
    slots_[1].SetPatch(patch);
    for (int i = 0; i < 2; ++i) {
      SixOpVoiceParameters& p = slots_[i].parameters;
      p.sustain = i == 0;
      p.gate = false;
      p.envelope_control = parameters.morph;
      p.note = parameters.note;
      p.velocity = parameters.accent;
      p.brightness = parameters.timbre;
      p.pitch_mod = lfo.pitch_mod();
      p.amp_mod = lfo.amp_mod();
    }
  } else {
    // The slot left behind keeps its patch and parameters; only its gate drops below, so it
    // releases.
    if (parameters.trigger & kTriggerRisingEdge) {
      active_voice_ = 1 - active_voice_;
      SixOpVoiceSlot& slot = slots_[active_voice_];
      slot.SetPatch(patch);
      if (slot.lfo.reset_phase()) slot.lfo.ResetPhase();
      slot.lfo.ResetDelay();
    }
    SixOpVoiceSlot& active = slots_[active_voice_];
    active.parameters.note = parameters.note;
    active.parameters.velocity = parameters.accent;
    active.parameters.envelope_control = parameters.morph;
    // Only the active slot's LFO advances here; the other slot's LFO is stepped below, and only
    // when it plays a different patch.
    active.lfo.Step(static_cast<float>(size));
    for (int i = 0; i < 2; ++i) {
      SixOpVoiceSlot& slot = slots_[i];
      SixOpVoiceParameters& p = slot.parameters;
      p.brightness = parameters.timbre;
      p.sustain = false;
      p.gate = (parameters.trigger & kTriggerHigh) && i == active_voice_;
      const SixOpLfo* lfo = &active.lfo;
      // A releasing slot with the same patch follows the active LFO; with a different patch, its
      // own LFO keeps running.
      if (i != active_voice_ && slot.patch != active.patch) {
        slot.lfo.Step(static_cast<float>(size));
        lfo = &slot.lfo;
      }
      p.pitch_mod = lfo->pitch_mod();
      p.amp_mod = lfo->amp_mod();
    }
  }

  // Overlap-add: each voice renders two blocks every second call, so only
  // one voice is rendered per call.
  float* bus0 = bus_buffer_;
  std::memcpy(bus0, overlap_buffer_, size * sizeof(float));
  std::memset(bus0 + size, 0, size * sizeof(float));
  float* const buses[4] = {bus0, bus_buffer_ + kBusSize, bus_buffer_ + 2 * kBusSize,
                           bus_buffer_ + 2 * kBusSize};
  SixOpVoiceSlot& rendered = slots_[rendered_voice_];
  // A slot whose patch pointer LoadUserData cleared renders nothing, so bus 0 carries only the
  // previous tail.
  if (rendered.patch != nullptr) rendered.voice.Render(rendered.parameters, buses, 2 * size);
  rendered_voice_ = 1 - rendered_voice_;

  for (size_t i = 0; i < size; ++i) {
    // OUT and AUX get the same signal: the sum scaled by 0.25, then soft-limited.
    out[i] = aux[i] = PlaitsSoftLimit(0.25f * bus0[i]);
  }
  // The second half of this render becomes the start of the next call's output.
  std::memcpy(overlap_buffer_, bus0 + size, size * sizeof(float));
}

}  // namespace fent::plaits
