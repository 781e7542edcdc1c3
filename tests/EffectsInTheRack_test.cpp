// The effects rack inside the block renderer: each effect, put into any slot
// the way the interface does it (made and initialised outside the lock,
// swapped in under the engine mutex, the old one deleted after), takes its
// send bus and returns into the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "core/fx/FxRegistry.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using fent::testing::EngineTestRig;

void AssignEffect(EngineTestRig& rig, int slot, int type) {
  Effect* effect = FxRegistry()[type].factory();
  ASSERT_NE(effect, nullptr);
  effect->Init();
  Effect* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(rig.engine->engine_mutex);
    ResetFxSlot(rig.project->fx[slot], type);
    old = rig.engine->fx_rack.Swap(slot, type, effect);
  }
  delete old;
}

// Voice 1 alone, sending only to `slot`: half a second of master output and
// the slot's meter.
struct Heard {
  std::vector<float> left;
  float meter;
};

Heard PlayThrough(int slot, int type, float return_level) {
  EngineTestRig rig;
  rig.Put(0, "testsynth");
  rig.SoloMix(0);
  for (int s = 0; s < 3; ++s) {
    rig.project->mixer[0].send[s] = s == slot ? 1.0f : 0.0f;
    rig.project->returns[s] = s == slot ? return_level : 0.0f;
  }
  AssignEffect(rig, slot, type);
  if (::testing::Test::HasFatalFailure()) return {};
  rig.engine->NoteOn(0, 57, false, 1.0f);
  Heard heard;
  for (int b = 0; b < 125; ++b) {
    rig.Render();
    for (int n = 0; n < kBlockFrames; ++n) {
      EXPECT_TRUE(std::isfinite(rig.left[n]) && std::isfinite(rig.right[n]));
      heard.left.push_back(rig.left[n]);
    }
  }
  heard.meter = rig.engine->fx_rack.meter[slot].load();
  return heard;
}

TEST(EffectsInTheRack, EveryEffectPlaysFromEverySlot) {
  for (const char* id : {"delay", "reverb", "ensemble", "shift"}) {
    for (int slot = 0; slot < 3; ++slot) {
      const Heard on = PlayThrough(slot, FindFx(id), 1.0f);
      const Heard off = PlayThrough(slot, FindFx(id), 0.0f);
      EXPECT_GT(on.meter, 0.01f) << id << " in slot " << slot;
      EXPECT_GT(off.meter, 0.01f) << "a closed return still meters: " << id;
      // The return adds the effect to the dry voice.
      double dry = 0.0, difference = 0.0;
      for (size_t n = 0; n < on.left.size(); ++n) {
        dry += off.left[n] * off.left[n];
        difference += (on.left[n] - off.left[n]) * (on.left[n] - off.left[n]);
      }
      EXPECT_GT(dry, 1.0);
      EXPECT_GT(difference, 0.01 * dry) << id << " in slot " << slot;
    }
  }
}

}  // namespace
}  // namespace fent
