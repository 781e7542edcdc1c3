/*
 * Tests the three-slot effect rack. After Init the slots hold clouds, delay and reverb.
 * SyncToProject keeps an effect whose type still matches its project slot and replaces the others.
 * Swap exchanges one slot's effect and hands back the old one. Process runs each slot's effect on
 * its send, adds the output scaled by the slot's return into the mix, updates the meters and
 * silences non-finite frames. The fixture builds project slots from the defaults and points every
 * send at silence, and FixedEffect gives exactly known output so mix and meter values can be
 * checked.
 */
#include "core/fx/FxRack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "core/project/ProjectState.h"
#include "core/fx/FxRegistry.h"

namespace fent {
namespace {

// Writes a fixed value to every output frame, optionally a NaN at one frame
// of the left channel; counts its calls.
class FixedEffect : public Effect {
 public:
  // A nan_frame of -1 never equals a frame index, so by default no frame gets a NaN.
  explicit FixedEffect(float value, int nan_frame = -1) : value_(value), nan_frame_(nan_frame) {}
  void Init() override {}
  void Process(const float*, const float*, const float*, float* out_l, float* out_r, int frames,
               float) override {
    // calls and last_frames let a test see that the rack called Process, even for a zero-frame
    // block.
    ++calls;
    last_frames = frames;
    for (int n = 0; n < frames; ++n) {
      // Only the left channel gets the NaN; the rack test checks that both sides of that frame end
      // up silent.
      out_l[n] = n == nan_frame_ ? NAN : value_;
      out_r[n] = value_;
    }
  }
  int calls = 0;
  int last_frames = -1;

 private:
  float value_;
  int nan_frame_;
};

struct RackFixture : ::testing::Test {
  void SetUp() override {
    // The project slots get each default type's id and knob defaults, so they agree with the types
    // rack.Init installs.
    for (int i = 0; i < 3; ++i) ResetFxSlot(slots[i], FindFx(DefaultFxId(i)));
    rack.Init();
    for (int i = 0; i < 3; ++i) {
      // Every send starts on the shared 192-frame zero buffer; a test repoints one slot's send to
      // feed it signal.
      send_l[i] = zeros.data();
      send_r[i] = zeros.data();
    }
  }
  void Run(int frames = 192) {
    // Process adds into mix_l and mix_r, so tests that check values after repeated runs clear
    // those buffers first.
    rack.Process(slots, returns, send_l, send_r, mix_l.data(), mix_r.data(), frames, 120.0f);
  }
  // Puts a fixed-output effect into slot (claiming type) and deletes the old.
  FixedEffect* Install(int slot, float value, int nan_frame = -1) {
    // Type index 1 is claimed for every slot, whatever FixedEffect really is. Swap returns the
    // previous effect, and this helper deletes it.
    auto* e = new FixedEffect(value, nan_frame);
    delete rack.Swap(slot, 1, e);
    return e;
  }

  FxRack rack;
  FxSlotState slots[3] = {};
  float returns[3] = {0.8f, 0.7f, 0.7f};
  // 192 frames matches Run's default block length.
  std::vector<float> zeros = std::vector<float>(192, 0.0f);
  const float* send_l[3];
  const float* send_r[3];
  std::vector<float> mix_l = std::vector<float>(192, 0.0f);
  std::vector<float> mix_r = std::vector<float>(192, 0.0f);
};

TEST_F(RackFixture, InitFillsCloudsDelayReverb) {
  EXPECT_EQ(rack.type[0], FindFx("clouds"));
  EXPECT_EQ(rack.type[1], FindFx("delay"));
  EXPECT_EQ(rack.type[2], FindFx("reverb"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(rack.effect[i], nullptr);
    EXPECT_EQ(rack.meter[i].load(), 0.0f);
  }
}

TEST_F(RackFixture, SyncKeepsMatchingEffectsAndReplacesTheRest) {
  Effect* before[3] = {rack.effect[0], rack.effect[1], rack.effect[2]};
  rack.meter[1].store(0.5f);
  rack.meter[2].store(0.5f);
  // An unknown id falls back to slot 1's default, delay, which is the type already running, so the
  // effect object and its meter are kept.
  std::snprintf(slots[1].id, sizeof(slots[1].id), "no such fx");  // falls back to delay
  std::snprintf(slots[2].id, sizeof(slots[2].id), "clouds");
  rack.SyncToProject(slots);
  EXPECT_EQ(rack.effect[0], before[0]);
  EXPECT_EQ(rack.effect[1], before[1]) << "the delay keeps its running state";
  EXPECT_EQ(rack.meter[1].load(), 0.5f);
  // Slot 2 changes from reverb to clouds, so it gets a new object and its meter restarts at 0.
  EXPECT_NE(rack.effect[2], before[2]);
  EXPECT_EQ(rack.type[2], FindFx("clouds"));
  EXPECT_EQ(rack.meter[2].load(), 0.0f);
}

TEST_F(RackFixture, SwapReturnsThePreviousEffectAndZeroesTheMeter) {
  Effect* old = rack.effect[1];
  rack.meter[1].store(0.3f);
  auto* e = new FixedEffect(0.1f);
  // Swap takes a slot, a type index and an effect; it returns the effect it replaced, which the
  // caller then owns.
  EXPECT_EQ(rack.Swap(1, FindFx("shift"), e), old);
  delete old;
  EXPECT_EQ(rack.effect[1], e);
  EXPECT_EQ(rack.type[1], FindFx("shift"));
  EXPECT_EQ(rack.meter[1].load(), 0.0f);
  // Out of range: nothing changes and the offered effect comes back.
  auto* stray = new FixedEffect(0.1f);
  // Slot 3 is past the three slots and type 9 is past the five rows; both are refused and the
  // offered effect comes back to the caller.
  EXPECT_EQ(rack.Swap(3, 1, stray), stray);
  EXPECT_EQ(rack.Swap(0, 9, stray), stray);
  delete stray;
}

TEST_F(RackFixture, ReturnScalesTheMixButNotTheMeter) {
  // Slot 0 outputs 0.25 on both sides and the other slots output 0, so the mix holds only slot 0.
  Install(0, 0.25f);
  returns[0] = 0.5f;
  Install(1, 0.0f);
  Install(2, 0.0f);
  Run();
  for (int n = 0; n < 192; ++n) {
    // 0.25 from the effect times a return of 0.5 gives 0.125 on each side.
    EXPECT_FLOAT_EQ(mix_l[n], 0.125f);
    EXPECT_FLOAT_EQ(mix_r[n], 0.125f);
  }
  EXPECT_FLOAT_EQ(rack.meter[0].load(), 0.25f);  // 0.5 * (|l| + |r|)

  // Return 0 (and a non-finite return): the effect runs, the meter moves,
  // nothing reaches the mix.
  for (float r : {0.0f, NAN}) {
    // Only mix_l is cleared, because only mix_l is checked in this loop.
    std::fill(mix_l.begin(), mix_l.end(), 0.0f);
    returns[0] = r;
    // Zeroing the meter first shows that this run set the 0.25 reading again.
    rack.meter[0].store(0.0f);
    Run();
    EXPECT_FLOAT_EQ(rack.meter[0].load(), 0.25f);
    for (int n = 0; n < 192; ++n) EXPECT_EQ(mix_l[n], 0.0f);
  }
}

TEST_F(RackFixture, NonFiniteFrameIsSilencedOnBothSides) {
  Install(0, 0.5f, /*nan_frame=*/10);
  Install(1, 0.0f);
  Install(2, 0.0f);
  returns[0] = 1.0f;
  Run();
  // Only the left sample of frame 10 is NaN, yet the rack zeros the whole frame on both sides.
  EXPECT_EQ(mix_l[10], 0.0f);
  EXPECT_EQ(mix_r[10], 0.0f);
  EXPECT_FLOAT_EQ(mix_l[11], 0.5f);
  EXPECT_FLOAT_EQ(mix_r[9], 0.5f);
  // The meter reads 0.5 * (0.5 + 0.5) = 0.5, the same as a block without the NaN frame.
  EXPECT_FLOAT_EQ(rack.meter[0].load(), 0.5f);
}

TEST_F(RackFixture, ZeroFramesStillCallsEffectsAndDecaysMeters) {
  FixedEffect* e = Install(0, 1.0f);
  rack.meter[0].store(1.0f);
  Run(0);
  // A zero-frame block still calls the effect once, with frames set to 0.
  EXPECT_EQ(e->calls, 1);
  EXPECT_EQ(e->last_frames, 0);
  // With no frames the meter only decays: 1.0 falls to 0.92 after one block.
  EXPECT_FLOAT_EQ(rack.meter[0].load(), 0.92f);
}

TEST_F(RackFixture, TwoSlotsOfOneTypeKeepTheirOwnState) {
  // Both slot 1 and slot 2 are now delays.
  std::snprintf(slots[2].id, sizeof(slots[2].id), "delay");
  rack.SyncToProject(slots);
  ASSERT_EQ(rack.type[1], rack.type[2]);
  ASSERT_NE(rack.effect[1], rack.effect[2]);
  std::vector<float> impulse(192, 0.0f);
  impulse[0] = 1.0f;
  // Only slot 1's send gets the impulse, and only in the first block.
  send_l[1] = send_r[1] = impulse.data();
  Run();
  send_l[1] = send_r[1] = zeros.data();
  // 200 blocks of 192 frames are 38,400 frames.
  for (int b = 0; b < 200; ++b) Run();  // 0.8 s: the 3/16 echo has come
  EXPECT_GT(rack.meter[1].load(), 0.01f);
  // Slot 2's delay never received input, so its meter stays exactly 0: the two delays share no
  // state.
  EXPECT_EQ(rack.meter[2].load(), 0.0f);
}

TEST_F(RackFixture, DefaultRackPlaysSendsIntoTheMix) {
  // Delay and reverb answer a burst on their sends.
  std::vector<float> burst(192);
  for (int n = 0; n < 192; ++n) burst[n] = std::sin(0.1f * n);
  double energy = 0.0;
  for (int b = 0; b < 300; ++b) {
    // All three sends get the sine burst for the first 10 blocks and silence for the last 290, so
    // the later energy comes from the effects' tails.
    for (int i = 0; i < 3; ++i) send_l[i] = send_r[i] = b < 10 ? burst.data() : zeros.data();
    std::fill(mix_l.begin(), mix_l.end(), 0.0f);
    std::fill(mix_r.begin(), mix_r.end(), 0.0f);
    Run();
    for (int n = 0; n < 192; ++n) {
      // ASSERT stops the test at the first non-finite sample instead of adding NaN into the energy
      // sum.
      ASSERT_TRUE(std::isfinite(mix_l[n]) && std::isfinite(mix_r[n]));
      energy += mix_l[n] * mix_l[n] + mix_r[n] * mix_r[n];
    }
  }
  EXPECT_GT(energy, 1.0);
  EXPECT_GT(rack.meter[1].load(), 0.0f);
  EXPECT_GT(rack.meter[2].load(), 0.0f);
}

// The rack converts the rates of its first two 32 kHz effects in one shared
// pass; every slot must still give exactly what its effect gives alone. Each
// side runs on a fresh thread, so both start from the same noise state and
// draw from it in slot order.
TEST(FxRackSharedConversion, SlotsSoundAsTheirEffectsAlone) {
  // The first arrangement puts delay between two 32 kHz effects, so slots 0 and 2 are paired. The
  // second pairs reverb and clouds in slots 0 and 1 and leaves the second clouds in slot 2 to run
  // on its own.
  const char* const arrangements[][3] = {{"clouds", "delay", "reverb"},
                                         {"reverb", "clouds", "clouds"}};
  constexpr int kBlocks = 120;
  std::vector<float> sends[6];
  for (int c = 0; c < 6; ++c) {
    sends[c].resize(192 * kBlocks);
    for (size_t n = 0; n < sends[c].size(); ++n) {
      // Channel c uses frequency 0.013 * (c + 1) and is switched on for 6000 of every 9000 frames,
      // so the sends include silent stretches.
      sends[c][n] = 0.4f * std::sin(0.013f * static_cast<float>((c + 1) * n)) *
                    (n % 9000 < 6000 ? 1.0f : 0.0f);
    }
  }
  const float returns[3] = {0.8f, 0.6f, 0.7f};
  for (const auto& names : arrangements) {
    FxSlotState slots[3] = {};
    for (int i = 0; i < 3; ++i) ResetFxSlot(slots[i], FindFx(names[i]));
    slots[0].params[0] = 0.9f;  // two effects of one type with different knobs
    std::vector<float> rack_l, rack_r, alone_l, alone_r;
    std::thread([&] {
      FxRack rack;
      rack.Init();
      rack.SyncToProject(slots);
      float ml[192], mr[192];
      for (int b = 0; b < kBlocks; ++b) {
        // Slot i reads sends[2i] as its left input and sends[2i + 1] as its right, the same layout
        // the standalone loop uses.
        const float* sl[3] = {&sends[0][b * 192], &sends[2][b * 192], &sends[4][b * 192]};
        const float* sr[3] = {&sends[1][b * 192], &sends[3][b * 192], &sends[5][b * 192]};
        std::fill(ml, ml + 192, 0.0f);
        std::fill(mr, mr + 192, 0.0f);
        rack.Process(slots, returns, sl, sr, ml, mr, 192, 120.0f);
        rack_l.insert(rack_l.end(), ml, ml + 192);
        rack_r.insert(rack_r.end(), mr, mr + 192);
      }
    }).join();
    std::thread([&] {
      std::unique_ptr<Effect> fx[3];
      for (int i = 0; i < 3; ++i) {
        // Each effect is built directly by its registry factory, without any rack around it.
        fx[i].reset(FxRegistry()[FindFx(names[i])].factory());
        fx[i]->Init();
      }
      float ol[192], orr[192], ml[192], mr[192];
      for (int b = 0; b < kBlocks; ++b) {
        std::fill(ml, ml + 192, 0.0f);
        std::fill(mr, mr + 192, 0.0f);
        for (int i = 0; i < 3; ++i) {
          fx[i]->Process(slots[i].params, &sends[2 * i][b * 192], &sends[2 * i + 1][b * 192], ol,
                         orr, 192, 120.0f);
          for (int n = 0; n < 192; ++n) {
            // Mixing with fma in slot order produces the sums that are compared exactly against
            // the rack's mix.
            ml[n] = std::fma(ol[n], returns[i], ml[n]);
            mr[n] = std::fma(orr[n], returns[i], mr[n]);
          }
        }
        alone_l.insert(alone_l.end(), ml, ml + 192);
        alone_r.insert(alone_r.end(), mr, mr + 192);
      }
    }).join();
    // Whole vectors are compared for exact equality, with no tolerance.
    EXPECT_EQ(rack_l, alone_l) << names[0] << " " << names[1] << " " << names[2];
    EXPECT_EQ(rack_r, alone_r) << names[0] << " " << names[1] << " " << names[2];
    double energy = 0.0;
    for (float x : rack_l) energy += x * x;
    // Checks that the output is not silent, which would make the two sides equal trivially.
    EXPECT_GT(energy, 1.0);
  }
}

}  // namespace
}  // namespace fent
