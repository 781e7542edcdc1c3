#include "modules/peaks/PeaksEngine.h"
#include "modules/peaks/PeaksKitCeiling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/dsp/SharedRandomState.h"
#include "tests/support/Fnv1a.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

using harness::Recording;

// The 12 x 12 sub-track knob block of a fresh voice: the drums' defaults.
std::vector<float> DefaultBlock(Engine& e) {
  std::vector<float> block(kMaxSubtracks * kMaxSubtrackParams, 0.0f);
  for (int s = 0; s < e.SubtrackCount(); ++s) {
    for (int k = 0; k < e.SubtrackParamCount(s); ++k) {
      block[static_cast<size_t>(s * kMaxSubtrackParams + k)] = e.SubtrackParams(s)[k].default_value;
    }
  }
  return block;
}

// Plays a kit on a fresh thread: script runs before each block's Render.
Recording PlayKit(const std::function<void(int block, PeaksEngine&, std::vector<float>&)>& script,
                  int blocks) {
  auto kit = std::make_shared<PeaksEngine>();
  kit->Init();
  auto block = std::make_shared<std::vector<float>>(DefaultBlock(*kit));
  kit->SetSubtrackValues(block->data());
  return harness::RenderBlocks(
      [kit, block, script](int b, float* l, float* r, int frames) {
        script(b, *kit, *block);
        kit->Render(nullptr, l, r, frames, 60.0f);
      },
      blocks);
}

Recording PlayDrum(int sub, int blocks = 2000, float velocity = 1.0f,
                   std::function<void(std::vector<float>&)> knobs = {}) {
  return PlayKit(
      [=](int b, PeaksEngine& kit, std::vector<float>& block) {
        if (b == 0 && knobs) knobs(block);
        if (b == 2) kit.TriggerSubtrack(sub, velocity);
      },
      blocks);
}

TEST(PeaksEngine, DescribesItselfAndItsFourDrums) {
  std::unique_ptr<Engine> e(CreatePeaksEngine());
  EXPECT_STREQ(e->Name(), "PEAKS");
  EXPECT_STREQ(e->Subtitle(), "DRUM GENERATORS");
  EXPECT_EQ(e->Identity().colour, 0xFF9F43u);
  EXPECT_STREQ(e->Identity().id, "peaks");
  EXPECT_FALSE(e->UsesAmpEnvelope());
  EXPECT_EQ(e->ParamCount(), 0);
  EXPECT_EQ(e->Params(), nullptr);
  EXPECT_EQ(e->DisplayText(nullptr), "DRUM KIT");
  EXPECT_EQ(e->SubtrackCount(), 4);
  const std::string help = e->Help();
  EXPECT_EQ(help.substr(help.rfind('\n') + 1), "LFO|DESTINATIONS INCLUDE EVERY DRUM KNOB");

  struct Case {
    int sub;
    const char* name;
    const char* short_name;
    int knobs;
    const char* first_knob;
  };
  const Case cases[] = {
      {0, "KICK", "KICK", 6, "KICK TUNE"},   {1, "SNARE", "SNR", 6, "SNARE TUNE"},
      {2, "HAT", "HAT", 3, "HAT DECAY"},     {3, "FM DRUM", "FM", 6, "FM DRUM TUNE"},
      {5, "SNARE", "SNR", 6, "SNARE TUNE"},  {-1, "FM DRUM", "FM", 6, "FM DRUM TUNE"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(e->SubtrackName(c.sub), c.name) << c.sub;
    EXPECT_STREQ(e->SubtrackShortName(c.sub), c.short_name) << c.sub;
    EXPECT_EQ(e->SubtrackParamCount(c.sub), c.knobs) << c.sub;
    EXPECT_STREQ(e->SubtrackParams(c.sub)[0].name, c.first_knob) << c.sub;
  }
  EXPECT_EQ(ParamValueText(e->SubtrackParams(1)[5], 0.45f), "-10");
}

TEST(PeaksEngine, EveryNotePlaysADrum) {
  struct Case {
    int note;
    int sub;
  };
  const Case cases[] = {
      {36, 0}, {38, 1}, {42, 2}, {45, 3}, {60, 0}, {71, 3}, {35, 0}, {37, 1},
      {40, 1}, {41, 3}, {44, 2}, {46, 2}, {49, 2}, {50, 3}, {51, 2}, {52, 1},
      {54, 2}, {53, 3}, {24, 0}, {26, 1}, {0, 0},  {-1, 3}, {-12, 0}, {127, 3},
      // Above the table every octave repeats one pattern by the note's
      // place in it: C, C# kick; D, D#, E snare; F FM; F# hat; G FM; G# hat;
      // A FM; A# hat; B FM.
      {60, 0}, {61, 0}, {62, 1}, {63, 1}, {64, 1}, {65, 3}, {66, 2}, {67, 3},
      {68, 2}, {69, 3}, {70, 2}, {71, 3}, {56, 2}, {80, 2}, {92, 2}, {104, 2},
      {57, 3}, {58, 2}, {73, 0}, {87, 1}, {33, 3}, {34, 2}, {-5, 3}, {120, 0},
  };
  PeaksEngine kit;
  for (const Case& c : cases) EXPECT_EQ(kit.SubtrackForNote(c.note), c.sub) << c.note;
}

TEST(PeaksEngine, KnobsMapToTheDrumsFixedPointSettings) {
  struct Case {
    int sub, knob;
    float value;
    std::function<int(const PeaksEngine&)> field;
    int expected;
  };
  auto kick_punch = [](const PeaksEngine& k) { return k.bass_drum().resonator.punch; };
  auto kick_tone = [](const PeaksEngine& k) { return k.bass_drum().tone; };
  auto kick_res = [](const PeaksEngine& k) { return int{k.bass_drum().resonator.resonance}; };
  auto kick_pitch = [](const PeaksEngine& k) { return k.bass_drum().frequency; };
  auto snappy = [](const PeaksEngine& k) { return int{k.snare_drum().snappy}; };
  auto body1 = [](const PeaksEngine& k) { return int{k.snare_drum().body1.resonance}; };
  auto noise_decay = [](const PeaksEngine& k) { return k.snare_drum().noise_envelope.decay; };
  auto gain2 = [](const PeaksEngine& k) { return k.snare_drum().gain2; };
  auto fm_env = [](const PeaksEngine& k) { return int{k.fm_drum().pitch_envelope_amount}; };
  auto fm_freq = [](const PeaksEngine& k) { return int{k.fm_drum().frequency}; };
  auto fm_noise = [](const PeaksEngine& k) { return int{k.fm_drum().noise}; };
  auto fm_drive = [](const PeaksEngine& k) { return int{k.fm_drum().overdrive}; };
  const Case cases[] = {
      {0, 1, 0.6f, kick_punch, 33},     {0, 1, 1.0f, kick_punch, 255},
      {0, 2, 0.5f, kick_tone, 12797},   {0, 2, 1.0f, kick_tone, 49661},
      {0, 3, 0.55f, kick_res, 31148},   {0, 3, 0.0f, kick_res, 16257},
      {0, 0, 0.5f, kick_pitch, 3968},   {0, 0, 0.0f, kick_pitch, 3968 - 896},
      {0, 0, 0.8f, kick_pitch, 3968 + 537},
      {1, 2, 1.0f, snappy, 29184},      {1, 2, 0.0f, snappy, 512},
      {1, 2, 0.6f, snappy, 20172},      {1, 3, 1.0f, body1, 31047},
      {1, 3, 0.5f, noise_decay, 4093},  {1, 3, 1.0f, noise_decay, 4095},
      {1, 1, 1.0f, gain2, 22000 + 16383},
      {3, 0, 0.0f, fm_env, 1024},       {3, 0, 0.4f, fm_env, 410},
      {3, 0, 1.0f, fm_env, 0},          {3, 0, 0.35f, fm_freq, 6297},
      {3, 3, 0.5f, fm_noise, 0},        {3, 3, 0.5f, fm_drive, 0},
      {3, 3, 1.0f, fm_noise, 40955},    {3, 3, 0.0f, fm_drive, 65532},
      {3, 3, 0.0f, fm_noise, 0},
  };
  for (const Case& c : cases) {
    PeaksEngine kit;
    kit.Init();
    std::vector<float> block = DefaultBlock(kit);
    kit.SetSubtrackValues(block.data());
    float l[24], r[24];
    kit.Render(nullptr, l, r, 24, 60.0f);
    // The knob turned in place between renders, as the host does.
    block[static_cast<size_t>(c.sub * kMaxSubtrackParams + c.knob)] = c.value;
    kit.Render(nullptr, l, r, 24, 60.0f);
    EXPECT_EQ(c.field(kit), c.expected) << c.sub << " " << c.knob << " " << c.value;
    // Init puts the drums back to their own start; the same block must map
    // onto them again.
    kit.Init();
    kit.Render(nullptr, l, r, 24, 60.0f);
    EXPECT_EQ(c.field(kit), c.expected) << c.sub << " " << c.knob << " " << c.value << " after Init";
  }
}

TEST(PeaksEngine, EachDrumSoundsWhenTriggeredAndOnlyThen) {
  for (int sub = 0; sub < 4; ++sub) {
    const Recording r = PlayDrum(sub, 4000);
    const harness::Listening l = harness::Listen(r.left);
    EXPECT_TRUE(l.finite) << sub;
    EXPECT_EQ(harness::Peak(std::span(r.left).first(48)), 0.0f) << sub;
    EXPECT_GE(l.first_sound, 48) << sub;
    EXPECT_LT(l.first_sound, 48 + 100) << sub;
    EXPECT_GT(l.peak, 0.05f) << sub;
    EXPECT_LT(l.peak, 1.0f) << sub;
    // Dies away: nothing moves at the end (a fixed-point filter may hold a
    // tiny constant offset).
    const auto tail = std::span(r.left).last(2400);
    const auto [low, high] = std::minmax_element(tail.begin(), tail.end());
    EXPECT_LT(*high - *low, 1e-4f) << sub << " dies away";
    EXPECT_LT(harness::Peak(tail), 3e-3f) << sub;
  }
  // Nothing triggered, or a drum the kit does not have: silence.
  for (int sub : {-1, 4, 11}) {
    EXPECT_EQ(harness::Peak(PlayDrum(sub, 200).left), 0.0f) << sub;
  }
}

TEST(PeaksEngine, TuneMovesTheKickSevenSemitonesEachWay) {
  auto pitch_at = [](float tune) {
    const Recording r = PlayDrum(0, 800, 1.0f, [tune](std::vector<float>& b) {
      b[0] = tune;
      b[3] = 1.0f;  // long decay: a settled tone to measure
    });
    return harness::PitchHz(std::span(r.left).subspan(4800, 8192));
  };
  const double low = pitch_at(0.2f), mid = pitch_at(0.5f), high = pitch_at(0.8f);
  // The kick rings near its resonator's note 31 (49 Hz); the filter's punch
  // and damping pull it a little sharp.
  EXPECT_NEAR(harness::Cents(mid, harness::NoteHz(31.0)), 150.0, 150.0) << mid;
  EXPECT_GT(harness::Cents(mid, low), 300.0);
  EXPECT_GT(harness::Cents(high, mid), 300.0);
  EXPECT_NEAR(harness::Cents(high, low), 100.0 * (537.0 + 538.0) / 128.0, 120.0);
}

TEST(PeaksEngine, LevelVelocityAndPanPlaceEachDrum) {
  const Recording full = PlayDrum(0, 400, 1.0f);
  const Recording half = PlayDrum(0, 400, 0.5f);
  for (size_t i = 0; i < full.left.size(); ++i) ASSERT_EQ(half.left[i], 0.5f * full.left[i]) << i;
  EXPECT_EQ(full.left, full.right) << "kick PAN 0.5 sits in the middle";

  struct Case {
    int sub;
    int pan_knob;
    float pan;
    float left_over_right;  // -1: right silent; 0: left silent
  };
  const Case cases[] = {{0, 5, 0.0f, -1.0f}, {0, 5, 1.0f, 0.0f}, {2, 2, 0.0f, -1.0f},
                        {3, 5, 1.0f, 0.0f},  {0, 5, 0.25f, 2.0f}, {1, 5, 0.75f, 0.5f}};
  for (const Case& c : cases) {
    const Recording r = PlayDrum(c.sub, 200, 1.0f, [c](std::vector<float>& b) {
      b[static_cast<size_t>(c.sub * kMaxSubtrackParams + c.pan_knob)] = c.pan;
    });
    const float l = harness::Peak(r.left), rr = harness::Peak(r.right);
    if (c.left_over_right < 0.0f) {
      EXPECT_GT(l, 0.01f);
      EXPECT_EQ(rr, 0.0f) << c.sub << " " << c.pan;
    } else if (c.left_over_right == 0.0f) {
      EXPECT_EQ(l, 0.0f) << c.sub << " " << c.pan;
      EXPECT_GT(rr, 0.01f);
    } else {
      EXPECT_NEAR(l / rr, c.left_over_right, 0.01f) << c.sub << " " << c.pan;
    }
  }
}

TEST(PeaksEngine, EachDrumStrikesAtItsLevelWithinFullScale) {
  // The first 300 ms of each drum at its default knobs and velocity 0.8, as
  // the rack's level table hears them beside the other modules: the hat,
  // gone in about 30 ms, comes within 9 dB of the kit's middle; the kick,
  // 3 dB under the rest of the kit's trim, still the loudest. At velocity 1
  // no drum's first spike reaches full scale.
  struct Case {
    int sub;
    double dbfs;
  };
  const Case cases[] = {{kPeaksKick, -15.7}, {kPeaksSnare, -26.4}, {kPeaksHat, -29.9}, {kPeaksFm, -16.6}};
  for (const Case& c : cases) {
    const Recording r = PlayDrum(c.sub, 600, 0.8f);
    const double power = 0.5 * (std::pow(harness::Rms(r.left), 2.0) + std::pow(harness::Rms(r.right), 2.0));
    EXPECT_NEAR(10.0 * std::log10(power), c.dbfs, 1.0) << c.sub;
    const Recording loud = PlayDrum(c.sub, 600, 1.0f);
    EXPECT_LT(std::max(harness::Peak(loud.left), harness::Peak(loud.right)), 0.85f) << c.sub;
  }
}

TEST(PeaksEngine, DrumsStruckTogetherStayUnderFullScale) {
  // Every set of drums struck in the same frame at velocity 1, at default
  // knobs and with every LEVEL at 1: kick and snare alone used to add up to
  // 1.4, all four to 2.0.
  for (bool loud : {false, true}) {
    for (int set = 1; set < 16; ++set) {
      const Recording r = PlayKit(
          [set, loud](int b, PeaksEngine& kit, std::vector<float>& block) {
            if (b == 0 && loud) {
              for (int d = 0; d < kPeaksDrumCount; ++d) {
                block[static_cast<size_t>(d * kMaxSubtrackParams + (d == kPeaksHat ? 1 : 4))] = 1.0f;
              }
            }
            if (b != 2) return;
            for (int d = 0; d < kPeaksDrumCount; ++d) {
              if (set & (1 << d)) kit.TriggerSubtrack(d, 1.0f);
            }
          },
          200);
      const float peak = std::max(harness::Peak(r.left), harness::Peak(r.right));
      EXPECT_LT(peak, 1.0f) << "drums " << set << (loud ? " at LEVEL 1" : "");
      if (!loud && (set & (set - 1)) != 0) {
        EXPECT_GT(peak, 0.9f) << "drums " << set << " still hit hard";
      }
    }
  }
  // A drum alone at default knobs stays under the ceiling's knee, so its
  // level follows velocity exactly.
  for (int d = 0; d < kPeaksDrumCount; ++d) {
    const Recording full = PlayDrum(d, 200, 1.0f);
    const Recording half = PlayDrum(d, 200, 0.5f);
    EXPECT_LT(harness::Peak(full.left), kPeaksKitKnee) << d;
    for (size_t i = 0; i < full.left.size(); ++i) ASSERT_EQ(half.left[i], 0.5f * full.left[i]) << d << " " << i;
  }
}

TEST(PeaksEngine, HatDecayKnobSetsTheHatsOwnEnvelope) {
  struct Case {
    float decay;
    int frames;
    float envelope;
  };
  const Case cases[] = {
      {0.0f, 480, std::pow(1.0f - 1.0f / 480.0f, 480.0f)},       // about 1/e in 10 ms
      {1.0f, 4800, std::pow(1.0f - 1.0f / 38880.0f, 4800.0f)},   // 0.8 s to 1/e
      {0.5f, 2400, std::pow(1.0f - 1.0f / 10080.0f, 2400.0f)},
  };
  for (const Case& c : cases) {
    PeaksEngine kit;
    kit.Init();
    EXPECT_EQ(kit.hat_envelope(), 0.0f);
    std::vector<float> block = DefaultBlock(kit);
    block[2 * kMaxSubtrackParams] = c.decay;
    kit.SetSubtrackValues(block.data());
    kit.TriggerSubtrack(2, 1.0f);
    EXPECT_EQ(kit.hat_envelope(), 1.0f);
    std::vector<float> l(static_cast<size_t>(c.frames)), r(l.size());
    kit.Render(nullptr, l.data(), r.data(), c.frames, 60.0f);
    EXPECT_NEAR(kit.hat_envelope(), c.envelope, 2e-3f) << c.decay;
  }
}

TEST(PeaksEngine, RetriggerWhileTheGateIsHighOnlyLengthensIt) {
  auto play = [](std::vector<int> trigger_blocks) {
    return PlayKit(
        [=](int b, PeaksEngine& kit, std::vector<float>&) {
          for (int t : trigger_blocks) {
            if (b == t) kit.TriggerSubtrack(0, 1.0f);
          }
        },
        300);
  };
  const Recording once = play({2});
  EXPECT_TRUE(harness::Identical(once, play({2, 3})));
  EXPECT_FALSE(harness::Identical(once, play({2, 6})));
}

TEST(PeaksEngine, WithoutKnobValuesItIsSilentAndTriggersWait) {
  PeaksEngine kit;
  kit.Init();
  kit.TriggerSubtrack(0, 1.0f);
  std::vector<float> l(240, 1.0f), r(240, 1.0f);
  kit.Render(nullptr, l.data(), r.data(), 240, 60.0f);
  EXPECT_EQ(harness::Peak(l), 0.0f);
  EXPECT_EQ(harness::Peak(r), 0.0f);
  std::vector<float> block = DefaultBlock(kit);
  kit.SetSubtrackValues(block.data());
  kit.Render(nullptr, l.data(), r.data(), 240, 60.0f);
  EXPECT_GT(harness::Peak(l), 0.05f) << "the waiting trigger plays";
}

TEST(PeaksEngine, BadKnobValuesFallBackToDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Recording bad = PlayKit(
      [nan](int b, PeaksEngine& kit, std::vector<float>& block) {
        if (b == 0) {
          for (float& v : block) v = nan;
        }
        if (b == 2) {
          for (int s = 0; s < 4; ++s) kit.TriggerSubtrack(s, nan);
        }
      },
      400);
  const Recording good = PlayKit(
      [](int b, PeaksEngine& kit, std::vector<float>&) {
        if (b == 2) {
          for (int s = 0; s < 4; ++s) kit.TriggerSubtrack(s, 1.0f);
        }
      },
      400);
  EXPECT_TRUE(harness::AllFinite(bad.left));
  EXPECT_TRUE(harness::Identical(bad, good));
}

TEST(PeaksEngine, AFullKitPatternIsDeterministicAndFinite) {
  auto pattern = [](int b, PeaksEngine& kit, std::vector<float>&) {
    if (b % 20 == 0) kit.TriggerSubtrack(0, 1.0f);
    if (b % 40 == 10) kit.TriggerSubtrack(1, 0.8f);
    if (b % 10 == 5) kit.TriggerSubtrack(2, 0.6f);
    if (b % 30 == 7) kit.TriggerSubtrack(3, 0.9f);
  };
  const Recording a = PlayKit(pattern, 2000);
  EXPECT_TRUE(harness::AllFinite(a.left));
  EXPECT_TRUE(harness::AllFinite(a.right));
  // Four drums struck over one another stay under full scale.
  EXPECT_LT(harness::Peak(a.left), 1.0f);
  EXPECT_LT(harness::Peak(a.right), 1.0f);
  EXPECT_TRUE(harness::Identical(a, PlayKit(pattern, 2000)));
}

// Drums that have come to rest between strikes are rendered the short way;
// the kit must still play bit for bit as it always has: rests long enough for
// every drum to settle, knobs moved during rests (which shifts where a drum
// rests), noise and overdrive on the FM drum, and the noise generator's
// position afterwards all go into one hash, recorded from the kit before
// resting drums were skipped.
TEST(PeaksEngine, APatternWithLongRestsPlaysBitForBitAsRecorded) {
  uint32_t next_noise = 0;
  const int blocks = 8000;
  auto pattern = [&next_noise](int b, PeaksEngine& kit, std::vector<float>& knobs) {
    struct Strike {
      int block;
      int drum;
      float velocity;
    };
    static constexpr Strike kStrikes[] = {
        {0, 0, 1.0f},    {100, 1, 0.8f},  {200, 2, 0.6f},  {300, 3, 0.9f},   {1200, 2, 1.0f},
        {1500, 1, 1.0f}, {2500, 3, 0.7f}, {3000, 1, 0.5f}, {5000, 0, 0.9f}, {5300, 3, 1.0f},
    };
    for (const Strike& s : kStrikes) {
      if (s.block == b) kit.TriggerSubtrack(s.drum, s.velocity);
    }
    if (b == 2000) knobs[kPeaksSnare * kMaxSubtrackParams + 0] = 0.8f;  // snare tune
    if (b == 2400) knobs[kPeaksFm * kMaxSubtrackParams + 3] = 0.9f;     // FM noise
    if (b == 4000) knobs[kPeaksKick * kMaxSubtrackParams + 3] = 0.2f;   // kick decay
    if (b == 5200) knobs[kPeaksFm * kMaxSubtrackParams + 3] = 0.1f;     // FM overdrive
    if (b == blocks - 1) next_noise = SharedRandomState::GetWord();
  };
  const Recording r = PlayKit(pattern, blocks);
  testing::Fnv1a hash(1469598103934665603ull);  // the start the recorded hash was taken from
  for (size_t i = 0; i < r.left.size(); ++i) {
    hash.Float(r.left[i]);
    hash.Float(r.right[i]);
  }
  hash.Word(next_noise);
  // Taken again when the kick gave back 3 dB and the kit got its ceiling:
  // only the mix moved, the drums' own samples are as recorded.
  EXPECT_EQ(hash.value(), 0x3ce29d4ae467edc8ull);
}

}  // namespace
}  // namespace fent
