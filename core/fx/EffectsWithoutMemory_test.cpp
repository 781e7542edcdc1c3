// Effects whose Init found no memory: each stays silent, alone and in the
// rack, where the two 32 kHz effects otherwise share one conversion pass.
//
// This file replaces the nothrow forms of operator new for the whole test
// program: they behave as usual unless t_refuse_memory is set on the calling
// thread, which is how a test makes an effect's Init come up empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "core/fx/FxRack.h"
#include "core/fx/FxRegistry.h"
#include "core/project/ProjectState.h"

namespace {
thread_local bool t_refuse_memory = false;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return t_refuse_memory ? nullptr : ::operator new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return t_refuse_memory ? nullptr : ::operator new[](size);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return t_refuse_memory ? nullptr : ::operator new(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return t_refuse_memory ? nullptr : ::operator new[](size, align);
}

namespace fent {
namespace {

// A new effect of registry row type whose Init was refused every allocation.
Effect* MakeStarved(int type) {
  Effect* e = FxRegistry()[type].factory();
  if (e == nullptr) return nullptr;
  t_refuse_memory = true;
  e->Init();
  t_refuse_memory = false;
  return e;
}

// A loud, different sine on each of a slot's two channels.
void FillSend(std::vector<float>& left, std::vector<float>& right, int slot, int block) {
  for (int n = 0; n < FxRack::kMaxFrames; ++n) {
    const float t = static_cast<float>(block * FxRack::kMaxFrames + n);
    left[n] = 0.8f * std::sin(0.021f * (slot + 1) * t);
    right[n] = 0.8f * std::sin(0.034f * (slot + 1) * t);
  }
}

TEST(EffectsWithoutMemory, EachIsSilentAlone) {
  for (int type = 0; type < kFxTypeCount; ++type) {
    const char* id = FxRegistry()[type].id;
    std::unique_ptr<Effect> fx(MakeStarved(type));
    ASSERT_NE(fx, nullptr) << id;
    FxSlotState slot = {};
    ResetFxSlot(slot, type);
    std::vector<float> in_l(FxRack::kMaxFrames), in_r(FxRack::kMaxFrames);
    std::vector<float> out_l(FxRack::kMaxFrames, 1.0f), out_r(FxRack::kMaxFrames, 1.0f);
    for (int block = 0; block < 20; ++block) {
      FillSend(in_l, in_r, 0, block);
      fx->Process(slot.params, in_l.data(), in_r.data(), out_l.data(), out_r.data(),
                  FxRack::kMaxFrames, 120.0f);
      for (int n = 0; n < FxRack::kMaxFrames; ++n) {
        ASSERT_EQ(out_l[n], 0.0f) << id << " block " << block << " frame " << n;
        ASSERT_EQ(out_r[n], 0.0f) << id << " block " << block << " frame " << n;
      }
    }
  }
}

// The default rack (granular processor, delay, reverb) with the first, the
// second or both of its 32 kHz effects starved: those stay silent, the others
// go on sounding, and nothing runs an effect that has no memory.
TEST(EffectsWithoutMemory, AStarved32kHzEffectInTheRackIsSilentBesideItsPartner) {
  const struct {
    const char* what;
    bool starved[FxRack::kSlots];
  } cases[] = {
      {"granular processor starved", {true, false, false}},
      {"reverb starved", {false, false, true}},
      {"both starved", {true, false, true}},
  };
  for (const auto& c : cases) {
    FxSlotState slots[FxRack::kSlots] = {};
    for (int i = 0; i < FxRack::kSlots; ++i) ResetFxSlot(slots[i], FindFx(DefaultFxId(i)));
    FxRack rack;
    rack.Init();
    for (int i = 0; i < FxRack::kSlots; ++i) {
      if (!c.starved[i]) continue;
      Effect* starved = MakeStarved(rack.type[i]);
      ASSERT_NE(starved, nullptr) << c.what;
      delete rack.Swap(i, rack.type[i], starved);
    }
    const float returns[FxRack::kSlots] = {1.0f, 1.0f, 1.0f};
    std::vector<float> send_l[FxRack::kSlots], send_r[FxRack::kSlots];
    const float* sl[FxRack::kSlots];
    const float* sr[FxRack::kSlots];
    for (int i = 0; i < FxRack::kSlots; ++i) {
      send_l[i].resize(FxRack::kMaxFrames);
      send_r[i].resize(FxRack::kMaxFrames);
      sl[i] = send_l[i].data();
      sr[i] = send_r[i].data();
    }
    float loudest[FxRack::kSlots] = {};
    std::vector<float> mix_l(FxRack::kMaxFrames), mix_r(FxRack::kMaxFrames);
    for (int block = 0; block < 250; ++block) {  // one second
      for (int i = 0; i < FxRack::kSlots; ++i) FillSend(send_l[i], send_r[i], i, block);
      std::fill(mix_l.begin(), mix_l.end(), 0.0f);
      std::fill(mix_r.begin(), mix_r.end(), 0.0f);
      rack.Process(slots, returns, sl, sr, mix_l.data(), mix_r.data(), FxRack::kMaxFrames, 120.0f);
      for (int n = 0; n < FxRack::kMaxFrames; ++n) {
        ASSERT_TRUE(std::isfinite(mix_l[n]) && std::isfinite(mix_r[n])) << c.what;
      }
      for (int i = 0; i < FxRack::kSlots; ++i) {
        loudest[i] = std::max(loudest[i], rack.meter[i].load());
      }
    }
    for (int i = 0; i < FxRack::kSlots; ++i) {
      if (c.starved[i]) {
        EXPECT_EQ(loudest[i], 0.0f) << c.what << ", slot " << i;
      } else {
        EXPECT_GT(loudest[i], 0.05f) << c.what << ", slot " << i;
      }
    }
  }
}

}  // namespace
}  // namespace fent
