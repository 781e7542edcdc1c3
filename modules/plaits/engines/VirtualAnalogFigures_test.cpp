// The virtual analog model's worked figures: the output mix of narrow pulse
// and saw, and how far the synced slaves run above the note.
#include <gtest/gtest.h>

#include "modules/plaits/engines/VirtualAnalogEngine.h"

namespace fent::plaits {
namespace {

TEST(VirtualAnalogEngine, MixGainsFollowTimbreAndMorph) {
  struct Case {
    float timbre, morph, pulse, saw;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0.5f},        // saw alone
      {0.25f, 0.5f, 0.3f, 0.5f},       // both at full gain
      {0.0625f, 1.0f, 0.3f, 0.02f},    // pulse leads, the saw held at its floor
      {0.05f, 0.9f, 0.15f, 0.5f},      // a = 0.4 under b = 0.8
      {1.0f, 0.95f, 0.3f, 0.2f},       // b = 0.4 under a = 1
  };
  for (const Case& c : cases) {
    const VirtualAnalogEngine::MixGains g = VirtualAnalogEngine::Mix(c.timbre, c.morph);
    EXPECT_NEAR(g.pulse, c.pulse, 1e-6f) << c.timbre << " " << c.morph;
    EXPECT_NEAR(g.saw, c.saw, 1e-6f) << c.timbre << " " << c.morph;
  }
}

TEST(VirtualAnalogEngine, SyncedSlavesRunAboveTheNote) {
  struct Case {
    float timbre, sweep, pulse_offset;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f}, {0.25f, 3.0f, 0.0f}, {0.5f, 12.0f, 0.0f},
      {0.75f, 27.0f, 12.0f}, {1.0f, 48.0f, 48.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(VirtualAnalogEngine::SyncSweep(c.timbre), c.sweep, 1e-5f) << c.timbre;
    EXPECT_NEAR(VirtualAnalogEngine::PulseSyncOffset(c.timbre), c.pulse_offset, 1e-5f) << c.timbre;
  }
}

}  // namespace
}  // namespace fent::plaits
