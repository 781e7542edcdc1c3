#include "core/fx/FxRack.h"

#include <cmath>
#include <cstdio>

#include "core/project/ProjectState.h"
#include "core/project/SharedValue.h"
#include "core/fx/FxRegistry.h"

namespace fent {
namespace {

// A new effect of registry row type, initialised; null when memory ran out.
Effect* MakeEffect(int type) {
  Effect* e = FxRegistry()[type].factory();
  if (!e) {
    std::printf("[fentrola] out of memory creating effect \"%s\"\n", FxRegistry()[type].id);
    return nullptr;
  }
  e->Init();
  return e;
}

}  // namespace

void FxRack::Init() {
  for (int i = 0; i < kSlots; ++i) {
    const int t = FindFx(DefaultFxId(static_cast<unsigned>(i)));
    Effect* e = MakeEffect(t);
    if (!e) continue;
    delete effect[i];
    effect[i] = e;
    type[i] = t;
  }
}

void FxRack::Destroy() {
  for (int i = 0; i < kSlots; ++i) {
    delete effect[i];
    effect[i] = nullptr;
  }
}

Effect* FxRack::Swap(int slot, int new_type, Effect* new_effect) {
  if (slot < 0 || slot >= kSlots || new_type < 0 || new_type >= kFxTypeCount) {
    std::printf("[fentrola] effect slot %d / type %d out of range; nothing replaced\n", slot,
                new_type);
    return new_effect;
  }
  Effect* old = effect[slot];
  effect[slot] = new_effect;
  type[slot] = new_type;
  meter[slot].store(0.0f, std::memory_order_relaxed);
  return old;
}

void FxRack::SyncToProject(const FxSlotState* slots) {
  for (int i = 0; i < kSlots; ++i) {
    const int t = FxIndexOfSlot(slots, i);
    if (t == type[i] && effect[i]) continue;
    Effect* e = MakeEffect(t);
    if (!e) continue;  // keep what runs rather than leave the slot empty
    Effect* old = effect[i];
    effect[i] = e;
    type[i] = t;
    meter[i].store(0.0f, std::memory_order_relaxed);
    delete old;
  }
}

void FxRack::Process(const FxSlotState* slots, const float* returns,
                     const float* const send_left[kSlots], const float* const send_right[kSlots],
                     float* mix_left, float* mix_right, int frames, float bpm) {
  if (frames < 0) frames = 0;
  if (frames > kMaxFrames) frames = kMaxFrames;
  for (int i = 0; i < kSlots; ++i) {
    Effect* e = effect[i];
    if (!e) continue;
    float params[kFxParamSlots];
    for (int k = 0; k < kFxParamSlots; ++k) params[k] = SharedLoad(slots[i].params[k]);
    e->Process(params, send_left[i], send_right[i], out_left_, out_right_, frames, bpm);

    float r = SharedLoad(returns[i]);
    if (!std::isfinite(r)) r = 0.0f;
    float peak = 0.0f;
    for (int n = 0; n < frames; ++n) {
      float l = out_left_[n];
      float rr = out_right_[n];
      if (!std::isfinite(l) || !std::isfinite(rr)) {
        l = rr = 0.0f;
        out_left_[n] = out_right_[n] = 0.0f;
      }
      mix_left[n] = std::fma(l, r, mix_left[n]);
      mix_right[n] = std::fma(rr, r, mix_right[n]);
      const float level = std::fabs(l) + std::fabs(rr);
      peak = level > peak ? level : peak;
    }
    const float held = 0.92f * meter[i].load(std::memory_order_relaxed);
    const float now = 0.5f * peak;
    meter[i].store(now > held ? now : held, std::memory_order_relaxed);
  }
}

}  // namespace fent
