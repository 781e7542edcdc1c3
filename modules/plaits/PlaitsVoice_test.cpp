/*
 * Drives PlaitsVoice through VoiceFixture, which owns aligned working memory, an allocator over it
 * and a voice on VIRTUAL ANLG with the trigger patched. Since triggers emerge four calls late,
 * tests strike with Call(1.0f) and count calls from there. Cases cover trigger flags, drone mode,
 * the decay envelope's per-call ratio, gate opening speed per note, size guards, every slot,
 * skipping and resting AUX, and the output stage's saturation and limiter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/PlaitsPostProcessor.h"
#include "modules/plaits/PlaitsVoice.h"

namespace fent::plaits {
namespace {

// A voice with its working memory, in LPG mode on VIRTUAL ANLG at note 60.
struct VoiceFixture {
  VoiceFixture() {
    allocator.Init(memory->bytes, sizeof(memory->bytes));
    voice->Init(&allocator);
    patch.note = 60.0f;
    patch.harmonics = patch.timbre = patch.morph = 0.5f;
    patch.decay = 0.5f;
    patch.lpg_colour = 0.5f;
    patch.engine = kSlotVirtualAnalog;
    modulations.trigger_patched = true;
  }
  // Each call steps the trigger delay once; the value passed reaches detection four calls later.
  void Call(float trigger = 0.0f) {
    modulations.trigger = trigger;
    voice->Render(patch, modulations, frames, kPlaitsBlockSize);
  }

  struct alignas(16) Memory {
    uint8_t bytes[kPlaitsSharedBufferSize] = {};
  };
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  PlaitsBufferAllocator allocator;
  std::unique_ptr<PlaitsVoice> voice = std::make_unique<PlaitsVoice>();
  PlaitsPatch patch;
  PlaitsModulations modulations;
  PlaitsFrame frames[kPlaitsBlockSize] = {};
};

TEST(PlaitsVoice, TriggerIsDelayedFourCallsAndDetectedWithHysteresis) {
  struct Case {
    const char* name;
    std::vector<float> input;     // trigger per call
    std::vector<int32_t> flags;   // flags the model sees per call
  };
  constexpr int32_t R = kTriggerRisingEdge, H = kTriggerHigh;
  // The 1s of calls 0-2 give a rising edge at call 4, high at 5 and 6, and call 3's 0 drops it at
  // 7. A 0.2 lies between 0.1 and 0.3, so it keeps the state either way.
  const Case cases[] = {
      {"pulse of three calls", {1, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, R | H, H, H, 0, 0}},
      {"between thresholds holds high",
       {1, 0.2f, 0.2f, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, R | H, H, H, 0}},
      {"between thresholds holds low", {0.2f, 0.2f, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"two pulses", {1, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, R | H, 0, 0, R | H, 0}},
  };
  for (const Case& c : cases) {
    VoiceFixture f;
    for (size_t i = 0; i < c.input.size(); ++i) {
      f.Call(c.input[i]);
      EXPECT_EQ(f.voice->last_trigger_flags(), c.flags[i]) << c.name << ", call " << i;
    }
  }
}

TEST(PlaitsVoice, UnpatchedTriggerIsDroneWithTheGateBypassed) {
  VoiceFixture f;
  f.modulations.trigger_patched = false;
  for (int i = 0; i < 10; ++i) f.Call();
  // The bypassed gate reports gain 1 and no HF bleed, yet the tone is loud.
  EXPECT_EQ(f.voice->last_trigger_flags(), kTriggerUnpatched);
  EXPECT_EQ(f.voice->lpg_envelope().gain(), 1.0f);
  EXPECT_EQ(f.voice->lpg_envelope().hf_bleed(), 0.0f);
  int loud = 0;
  for (const PlaitsFrame& frame : f.frames) loud += std::abs(frame.out) > 1000;
  EXPECT_GT(loud, 0);
}

TEST(PlaitsVoice, DecayEnvelopeLosesAShareEveryCall) {
  struct Case {
    float decay;
    float ratio_per_call;
  };
  // The cases fit a keep ratio of 1 − 0.1·2^(−8·decay) per call.
  for (const Case& c : {Case{0.0f, 0.9f}, Case{1.0f, 1.0f - 0.1f / 256.0f}, Case{0.5f, 1.0f - 0.1f / 16.0f}}) {
    VoiceFixture f;
    f.patch.decay = c.decay;
    // The fifth call both strikes and steps the envelope once, so its value is one ratio below 1.
    f.Call(1.0f);
    for (int i = 0; i < 4; ++i) f.Call();
    ASSERT_NEAR(f.voice->decay_envelope(), c.ratio_per_call, 1e-6f);  // struck, one step
    const float before = f.voice->decay_envelope();
    f.Call();
    EXPECT_NEAR(f.voice->decay_envelope() / before, c.ratio_per_call, 1e-5f) << c.decay;
  }
}

TEST(PlaitsVoice, LowNotesOpenTheGateMoreSlowly) {
  struct Case {
    float note;
    int calls_to_open;
  };
  // Calls until ramp_up() clears, counted from the strike call (the loop's first): 31 at note 36,
  // 8 at 60, 2 at 84.
  for (const Case& c : {Case{36.0f, 31}, Case{60.0f, 8}, Case{84.0f, 2}}) {
    VoiceFixture f;
    f.patch.note = c.note;
    f.Call(1.0f);
    for (int i = 0; i < 3; ++i) f.Call();
    int calls = 0;
    do {
      f.Call();
      ++calls;
    } while (f.voice->lpg_envelope().ramp_up() && calls < 100);
    EXPECT_EQ(calls, c.calls_to_open) << c.note;
    EXPECT_NEAR(f.voice->lpg_envelope().gain(), 1.0f, 0.06f) << c.note;
  }
}

TEST(PlaitsVoice, SilentBeforeTheStrikeAndDecaysAfterIt) {
  VoiceFixture f;
  f.patch.decay = 0.2f;
  for (int i = 0; i < 20; ++i) {
    f.Call();
    // A zero sample saturates to 1 (truncate, then add one), hence the limit of 1.
    for (const PlaitsFrame& frame : f.frames) ASSERT_LE(std::abs(frame.out), 1) << i;
  }
  f.Call(1.0f);
  int peak_early = 0, peak_late = 0;
  // The strike lands on the fourth of these calls; peaks compare calls 0-39 with 360-399.
  for (int i = 0; i < 400; ++i) {
    f.Call();
    for (const PlaitsFrame& frame : f.frames) {
      if (i < 40) peak_early = std::max(peak_early, std::abs(static_cast<int>(frame.out)));
      if (i >= 360) peak_late = std::max(peak_late, std::abs(static_cast<int>(frame.out)));
    }
  }
  EXPECT_GT(peak_early, 8000);
  EXPECT_LT(peak_late, peak_early / 4);
}

TEST(PlaitsVoice, SizeZeroChangesNothingAndLongRendersStopAtOneBlock) {
  VoiceFixture a, b;
  a.Call(1.0f);
  b.Call(1.0f);
  PlaitsFrame sentinel[kPlaitsBlockSize * 2];
  for (PlaitsFrame& s : sentinel) s = {1234, 1234};
  // Neither size 0 nor null frames may advance state: a must match b, which never saw these calls,
  // over the next 30 calls.
  a.voice->Render(a.patch, a.modulations, sentinel, 0);
  a.voice->Render(a.patch, a.modulations, nullptr, 5);
  for (const PlaitsFrame& s : sentinel) EXPECT_EQ(s.out, 1234);
  for (int i = 0; i < 30; ++i) {
    a.Call();
    b.Call();
    for (size_t k = 0; k < kPlaitsBlockSize; ++k) ASSERT_EQ(a.frames[k].out, b.frames[k].out);
  }
  // Only the first kPlaitsBlockSize frames are written; the rest keep the sentinel.
  b.voice->Render(b.patch, b.modulations, sentinel, kPlaitsBlockSize * 2);
  for (size_t k = kPlaitsBlockSize; k < kPlaitsBlockSize * 2; ++k) EXPECT_EQ(sentinel[k].out, 1234);
}

TEST(PlaitsVoice, EveryModelSlotRendersSafely) {
  VoiceFixture f;
  for (int slot = 0; slot < kPlaitsModelCount; ++slot) {
    f.patch.engine = slot;
    f.Call(slot % 2 ? 1.0f : 0.0f);
    EXPECT_EQ(f.voice->active_slot(), slot);
    EXPECT_EQ(f.voice->model(slot)->post_processing_settings.out_gain,
              PlaitsSlotSettings(slot).out_gain);
  }
  // Slots 2 and 4 share the six-op object; 0 and 8 are different objects.
  EXPECT_EQ(f.voice->model(2), f.voice->model(4));
  EXPECT_NE(f.voice->model(0), f.voice->model(8));
}

// At OUT/AUX 0 nobody listens to AUX: skipping its work must leave OUT the
// same, sample for sample, in every model, through strikes and moving knobs.
// Each render runs on a thread of its own, so both start from the same
// per-thread random state.
TEST(PlaitsVoice, UnheardAuxLeavesOutBitIdenticalInEveryModel) {
  auto render = [](int slot, bool aux_unused) {
    std::vector<PlaitsFrame> frames;
    std::thread([&] {
      VoiceFixture f;
      f.patch.engine = slot;
      for (int call = 0; call < 120; ++call) {
        // TIMBRE ramps from call 60, HARMONICS jumps at 80 and strikes fall on the first three
        // calls of every 40.
        f.patch.timbre = call < 60 ? 0.3f : 0.3f + 0.005f * static_cast<float>(call - 60);
        f.patch.harmonics = call < 80 ? 0.5f : 0.9f;
        f.modulations.trigger = call % 40 < 3 ? 1.0f : 0.0f;
        f.voice->Render(f.patch, f.modulations, f.frames, kPlaitsBlockSize, aux_unused);
        frames.insert(frames.end(), f.frames, f.frames + kPlaitsBlockSize);
      }
    }).join();
    return frames;
  };
  for (int slot = 0; slot < kPlaitsModelCount; ++slot) {
    const std::vector<PlaitsFrame> heard = render(slot, false), unheard = render(slot, true);
    ASSERT_EQ(heard.size(), unheard.size());
    for (size_t i = 0; i < heard.size(); ++i) {
      ASSERT_EQ(heard[i].out, unheard[i].out) << "slot " << slot << " frame " << i;
      ASSERT_EQ(unheard[i].aux, 0) << "slot " << slot;
    }
  }
}

// AUX that rested while unheard comes back at the level of an AUX that never
// rested, with no jump at the first call.
TEST(PlaitsVoice, AuxComesBackAfterResting) {
  // Each model runs with the gate in use and as drone, beside a twin that never rests; AUX is
  // unheard for calls 0-79.
  for (const int slot : {static_cast<int>(kSlotClassicVcf), static_cast<int>(kSlotVirtualAnalog)}) {
    for (const bool lpg : {false, true}) {
      VoiceFixture always, rested;
      for (VoiceFixture* f : {&always, &rested}) {
        f->patch.engine = slot;
        f->patch.decay = 0.9f;
        f->modulations.trigger_patched = lpg;
      }
      double always_energy = 0.0, rested_energy = 0.0;
      int previous = 0, biggest_step = 0, biggest_always_step = 0;
      for (int call = 0; call < 160; ++call) {
        for (VoiceFixture* f : {&always, &rested}) f->modulations.trigger = call < 3 ? 1.0f : 0.0f;
        always.voice->Render(always.patch, always.modulations, always.frames, kPlaitsBlockSize);
        rested.voice->Render(rested.patch, rested.modulations, rested.frames, kPlaitsBlockSize,
                             call < 80);
        if (call < 80) continue;
        for (size_t i = 0; i < kPlaitsBlockSize; ++i) {
          const int a = always.frames[i].aux, r = rested.frames[i].aux;
          always_energy += static_cast<double>(a) * a;
          rested_energy += static_cast<double>(r) * r;
          // Sample 0 of call 80 is skipped because previous still holds its starting 0.
          if (call > 80 || i > 0) biggest_step = std::max(biggest_step, std::abs(r - previous));
          if (i > 0) {
            biggest_always_step = std::max(
                biggest_always_step, std::abs(a - static_cast<int>(always.frames[i - 1].aux)));
          }
          previous = r;
        }
      }
      ASSERT_GT(always_energy, 0.0) << slot;
      const double ratio = std::sqrt(rested_energy / always_energy);
      // Within 0.8..1.25 keeps the rested AUX within about 2 dB of the other.
      EXPECT_GT(ratio, 0.8) << "slot " << slot << " lpg " << lpg;
      EXPECT_LT(ratio, 1.25) << "slot " << slot << " lpg " << lpg;
      EXPECT_LE(biggest_step, biggest_always_step + 2000) << "slot " << slot << " lpg " << lpg;
    }
  }
}

TEST(PlaitsPostProcessor, SixteenBitOutputSaturatesInsteadOfWrapping) {
  struct Case {
    float in;
    int16_t out;
  };
  const Case cases[] = {
      {0.0f, 1},         {1.0f, -32766},     {-1.0f, 32767},   {2.0f, -32768},
      {-2.0f, 32767},    {1e30f, -32768},    {-1e30f, 32767},  {0.5f, -16382},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    PlaitsPostProcessor p;
    p.Init();
    float in[1] = {c.in};
    PlaitsFrame frame{};
    p.Process(true, in, &frame, &PlaitsFrame::out, 1, 1.0f, 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(frame.out, c.out) << c.in;
  }
}

TEST(PlaitsPostProcessor, LimiterSettlesAtEightTenthsOfFullScale) {
  PlaitsPostProcessor p;
  p.Init();
  PlaitsFrame frames[kPlaitsBlockSize];
  for (int call = 0; call < 200; ++call) {
    float in[kPlaitsBlockSize];
    // A ±1 square wave with a 12-sample period at pre-gain 3: the peak settles near 3, leaving
    // 3·0.8/3 = 0.8 of full scale.
    for (size_t i = 0; i < kPlaitsBlockSize; ++i) in[i] = (i / 6) % 2 ? 1.0f : -1.0f;
    p.Process(true, in, frames, &PlaitsFrame::out, kPlaitsBlockSize, -3.0f, 1.0f, 0.5f, 0.0f);
  }
  for (const PlaitsFrame& frame : frames) {
    EXPECT_NEAR(std::abs(frame.out), 0.8f * 32767.0f, 0.01f * 32767.0f);
  }
}

}  // namespace
}  // namespace fent::plaits
