#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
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
  for (const Case& c : {Case{0.0f, 0.9f}, Case{1.0f, 1.0f - 0.1f / 256.0f}, Case{0.5f, 1.0f - 0.1f / 16.0f}}) {
    VoiceFixture f;
    f.patch.decay = c.decay;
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
    for (const PlaitsFrame& frame : f.frames) ASSERT_LE(std::abs(frame.out), 1) << i;
  }
  f.Call(1.0f);
  int peak_early = 0, peak_late = 0;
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
  a.voice->Render(a.patch, a.modulations, sentinel, 0);
  a.voice->Render(a.patch, a.modulations, nullptr, 5);
  for (const PlaitsFrame& s : sentinel) EXPECT_EQ(s.out, 1234);
  for (int i = 0; i < 30; ++i) {
    a.Call();
    b.Call();
    for (size_t k = 0; k < kPlaitsBlockSize; ++k) ASSERT_EQ(a.frames[k].out, b.frames[k].out);
  }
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
  EXPECT_EQ(f.voice->model(2), f.voice->model(4));
  EXPECT_NE(f.voice->model(0), f.voice->model(8));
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
    for (size_t i = 0; i < kPlaitsBlockSize; ++i) in[i] = (i / 6) % 2 ? 1.0f : -1.0f;
    p.Process(true, in, frames, &PlaitsFrame::out, kPlaitsBlockSize, -3.0f, 1.0f, 0.5f, 0.0f);
  }
  for (const PlaitsFrame& frame : frames) {
    EXPECT_NEAR(std::abs(frame.out), 0.8f * 32767.0f, 0.01f * 32767.0f);
  }
}

}  // namespace
}  // namespace fent::plaits
