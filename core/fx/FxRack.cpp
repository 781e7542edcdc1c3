#include "core/fx/FxRack.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/dsp/Float4.h"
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

// Adds one slot's output, times its return level r, into the mix (each a
// fused multiply-add), silencing non-finite frames (both channels, in out
// too); returns the slot's peak of |left| + |right|. On x86-64 a copy built
// for processors with FMA is picked at run time: there the multiply-adds run
// in registers, four frames at a time, instead of as library calls, with the
// same results.
// (Not under ThreadSanitizer, whose start-up cannot resolve the clones.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__FMA__) && \
    !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("fma", "default")))
#endif
float MixSlot(float* out_left, float* out_right, float r, float* mix_left, float* mix_right,
              int frames) {
  for (int n = 0; n < frames; ++n) {
    float l = out_left[n];
    float rr = out_right[n];
    // Both compares fail for NaN, so a NaN counts as not finite.
    const bool finite = std::fabs(l) <= FLT_MAX && std::fabs(rr) <= FLT_MAX;
    l = finite ? l : 0.0f;
    rr = finite ? rr : 0.0f;
    out_left[n] = l;
    out_right[n] = rr;
    mix_left[n] = std::fma(l, r, mix_left[n]);
    mix_right[n] = std::fma(rr, r, mix_right[n]);
  }
  // The largest of finite values not below zero is the same in any order,
  // so four running peaks are kept side by side.
  const Uint4 kMagnitude = {0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
  Float4 peaks = {0.0f, 0.0f, 0.0f, 0.0f};
  int n = 0;
  for (; n + 4 <= frames; n += 4) {
    Float4 l, rr;
    std::memcpy(&l, out_left + n, sizeof l);
    std::memcpy(&rr, out_right + n, sizeof rr);
    const Float4 level = reinterpret_cast<Float4>(reinterpret_cast<Uint4>(l) & kMagnitude) +
                       reinterpret_cast<Float4>(reinterpret_cast<Uint4>(rr) & kMagnitude);
    peaks = level > peaks ? level : peaks;
  }
  float peak = 0.0f;
  for (int k = 0; k < 4; ++k) peak = peaks[k] > peak ? peaks[k] : peak;
  for (; n < frames; ++n) {
    const float level = std::fabs(out_left[n]) + std::fabs(out_right[n]);
    peak = level > peak ? level : peak;
  }
  return peak;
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
    const float peak = MixSlot(out_l, out_r, r, mix_left, mix_right, frames);
    const float held = 0.92f * meter[i].load(std::memory_order_relaxed);
    const float now = 0.5f * peak;
    meter[i].store(now > held ? now : held, std::memory_order_relaxed);
  }
}

}  // namespace fent
