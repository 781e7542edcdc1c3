#include "core/fx/FxRack.h"

#include <cmath>
#include <cstdio>

#include "core/project/ProjectState.h"
#include "core/project/SharedValue.h"
#include "core/fx/FxRegistry.h"
#include "core/fx/Rate32Effect.h"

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
  float params[kSlots][kFxParamSlots];
  for (int i = 0; i < kSlots; ++i) {
    for (int k = 0; k < kFxParamSlots; ++k) params[i][k] = SharedLoad(slots[i].params[k]);
  }

  // The first two slots whose effects run at 32 kHz (by default the granular
  // processor and the reverb) share one rate-conversion pass, run at the
  // first one's turn. Nothing that runs in between draws on what they share,
  // so every slot's output is what it would be on its own.
  int pair[2] = {-1, -1};
  for (int i = 0, found = 0; i < kSlots && found < 2; ++i) {
    if (effect[i] && effect[i]->AsRate32Effect()) pair[found++] = i;
  }

  for (int i = 0; i < kSlots; ++i) {
    Effect* e = effect[i];
    if (!e) continue;
    float* out_l = out_left_;
    float* out_r = out_right_;
    if (i == pair[0] && pair[1] >= 0) {
      const float* const in[4] = {send_left[i], send_right[i], send_left[pair[1]],
                                  send_right[pair[1]]};
      float* const out[4] = {out_left_, out_right_, pair_left_, pair_right_};
      Rate32Effect::ProcessPair(*e->AsRate32Effect(), params[i],
                                *effect[pair[1]]->AsRate32Effect(), params[pair[1]], in, out,
                                frames, bpm);
    } else if (i == pair[1]) {
      out_l = pair_left_;
      out_r = pair_right_;
    } else {
      e->Process(params[i], send_left[i], send_right[i], out_l, out_r, frames, bpm);
    }

    float r = SharedLoad(returns[i]);
    if (!std::isfinite(r)) r = 0.0f;
    float peak = 0.0f;
    for (int n = 0; n < frames; ++n) {
      float l = out_l[n];
      float rr = out_r[n];
      if (!std::isfinite(l) || !std::isfinite(rr)) {
        l = rr = 0.0f;
        out_l[n] = out_r[n] = 0.0f;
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
