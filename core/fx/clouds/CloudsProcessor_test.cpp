/*
 * Tests the clouds processor end to end with a fixture that owns both memory blocks, feeds a noisy
 * sine, and runs each block as Prepare, set parameters, then Process of 32 frames. The checks
 * cover the memory layout per quality, the dry path, and freeze. They also cover which mode
 * switches keep the recording, bounded output over a knob grid in every mode and quality, octave
 * shifts measured by a DFT peak scan, NaN knobs, and too little memory.
 */
#include "core/fx/clouds/CloudsProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace fent {
namespace {

// The quality test asserts memory_ok for all four qualities with these sizes. In stereo each
// channel records into the small block's 65408 bytes.
constexpr size_t kLarge = 118784;
constexpr size_t kSmall = 65408;

struct ProcessorFixture {
  // Init only records the blocks; the layout waits for the first Prepare.
  ProcessorFixture() : large(kLarge), small(kSmall), processor(std::make_unique<CloudsProcessor>()) {
    processor->Init(large.data(), kLarge, small.data(), kSmall);
  }

  // Input: a sine with a little noise, at the given level.
  ShortFrame Source(float level) {
    phase += 0.0421f;
    // Noise comes from a 32-bit linear congruential generator, read as signed and scaled to [-1,
    // 1). The right channel is an inverted half-level copy, so the mono mix (s - s/2) / 2 does not
    // cancel.
    noise = noise * 1664525u + 1013904223u;
    const float n = static_cast<float>(static_cast<int32_t>(noise)) * (1.0f / 2147483648.0f);
    const float x = level * (0.8f * std::sin(phase) + 0.2f * n);
    const auto s = static_cast<int16_t>(x * 32767.0f);
    return ShortFrame{s, static_cast<int16_t>(-s / 2)};
  }

  // One block as the effect runs it.
  void Block(float level, const CloudsParameters& p, ShortFrame* out = nullptr) {
    ShortFrame in[32], tmp[32];
    for (auto& f : in) f = Source(level);
    // Prepare runs before the parameters are assigned, so a mode or quality set before Block takes
    // effect in that same block.
    processor->Prepare();
    processor->mutable_parameters() = p;
    processor->Process(in, out ? out : tmp, 32);
  }

  std::vector<int16_t> Snapshot() const {
    const CloudsRecordBuffer& b = processor->buffers()[0];
    std::vector<int16_t> s(b.size());
    // Reads at 16-bit resolution, so snapshots are only used in tests whose buffers are 16-bit.
    for (int i = 0; i < b.size(); ++i) s[i] = static_cast<int16_t>(b.At<CloudsResolution::kInt16>(i));
    return s;
  }

  std::vector<uint8_t> large, small;
  std::unique_ptr<CloudsProcessor> processor;
  float phase = 0.0f;
  uint32_t noise = 1;
};

CloudsParameters Knobs() {
  CloudsParameters p;
  p.position = 0.3f;
  p.size = 0.5f;
  p.density = 0.6f;
  p.texture = 0.5f;
  p.dry_wet = 1.0f;
  p.stereo_spread = 0.6f;
  p.feedback = 0.2f;
  p.reverb = 0.3f;
  return p;
}

TEST(CloudsProcessor, FirstBlockLaysOutTheMemory) {
  ProcessorFixture f;
  EXPECT_TRUE(f.processor->reset_buffers());
  f.Block(0.5f, Knobs());
  EXPECT_FALSE(f.processor->reset_buffers());
  EXPECT_TRUE(f.processor->memory_ok());
  // Stereo 16-bit: 65408 bytes at 2 bytes per sample is 32704 samples, and the buffer reports 8
  // fewer entries.
  EXPECT_EQ(f.processor->buffers()[0].size(), 32696);
  EXPECT_EQ(f.processor->buffers()[1].size(), 32696);
  EXPECT_EQ(f.processor->grain_player().max_grains(), 32);
}

TEST(CloudsProcessor, QualitySetsBufferLengthsAndGrainCounts) {
  struct Case {
    int channels;
    bool low_fidelity;
    int entries;
    int grains;
  };
  // Each entry count is the record bytes divided by the sample width, less 8: mono 16-bit is
  // 118784 / 2 - 8 = 59384, and mono mu-law is 118784 - 8 = 118776. Grain counts follow the
  // LayOutMemory formula, e.g. (23 * 32) >> 4 = 46.
  const Case cases[] = {{2, false, 32696, 32}, {1, false, 59384, 40}, {2, true, 65400, 46}, {1, true, 118776, 57}};
  for (const Case& c : cases) {
    ProcessorFixture f;
    f.processor->SetQuality(c.channels, c.low_fidelity);
    f.Block(0.5f, Knobs());
    ASSERT_TRUE(f.processor->memory_ok());
    EXPECT_EQ(f.processor->buffers()[0].size(), c.entries) << c.channels << c.low_fidelity;
    EXPECT_EQ(f.processor->grain_player().max_grains(), c.grains) << c.channels << c.low_fidelity;
  }
}

TEST(CloudsProcessor, DryOnlyPassesTheInputThroughTheLimiter) {
  ProcessorFixture f;
  CloudsParameters p = Knobs();
  p.dry_wet = 0.0f;
  ShortFrame in[32], out[32];
  for (auto& s : in) s = ShortFrame{32767, -32767};
  // Twenty blocks let the feedback, filters and dry/wet ramp settle before the last frame is
  // checked. Opposite full-scale inputs must come out as opposite values.
  for (int n = 0; n < 20; ++n) {
    f.processor->Prepare();
    f.processor->mutable_parameters() = p;
    f.processor->Process(in, out, 32);
  }
  EXPECT_EQ(out[31].l, 11173);
  EXPECT_EQ(out[31].r, -11173);
}

TEST(CloudsProcessor, FreezeHoldsTheBufferWhilePlaybackGoesOn) {
  ProcessorFixture f;
  CloudsParameters p = Knobs();
  // 400 blocks are 12800 frames, fewer than the 32696-entry buffer holds, so the held content is
  // not wrapped.
  for (int n = 0; n < 400; ++n) f.Block(0.5f, p);
  p.freeze = true;
  f.Block(0.5f, p);
  const std::vector<int16_t> held = f.Snapshot();
  const int head = f.processor->buffers()[0].write_head();
  ShortFrame out[32];
  int32_t peak = 0;
  for (int n = 0; n < 300; ++n) {
    // Louder input while frozen must not reach the recording, yet playback of the held material
    // still produces output.
    f.Block(0.9f, p, out);
    for (auto& s : out) peak = std::max<int32_t>(peak, std::abs(s.l));
  }
  EXPECT_EQ(f.processor->buffers()[0].write_head(), head);
  EXPECT_EQ(f.Snapshot(), held);
  EXPECT_GT(peak, 500);
  // After 301 frozen blocks freeze_lp_ is 1 - 0.9995^301, about 0.14.
  EXPECT_GT(f.processor->freeze_lp(), 0.1f);
  // Released: recording goes on from where it stopped.
  p.freeze = false;
  f.Block(0.5f, p);
  // Recording resumes at the held write head and advances one block.
  EXPECT_EQ(f.processor->buffers()[0].write_head(), (head + 32) % f.processor->buffers()[0].size());
}

TEST(CloudsProcessor, SwitchingToLoopingDelayKeepsTheRecordingAndToSpectralClearsIt) {
  ProcessorFixture f;
  CloudsParameters p = Knobs();
  for (int n = 0; n < 200; ++n) f.Block(0.5f, p);
  const std::vector<int16_t> before = f.Snapshot();
  const int head = f.processor->buffers()[0].write_head();
  f.processor->set_playback_mode(kCloudsLoopingDelay);
  f.processor->Prepare();
  // Granular to looping delay is a switch that Prepare makes without a new layout, and
  // previous_mode_ catches up at once.
  EXPECT_EQ(f.processor->previous_mode(), kCloudsLoopingDelay);
  EXPECT_EQ(f.processor->buffers()[0].write_head(), head);
  EXPECT_EQ(f.Snapshot(), before);
  for (int n = 0; n < 50; ++n) f.Block(0.5f, p);

  f.processor->set_playback_mode(kCloudsSpectral);
  // Entering spectral lays the memory out again, and leaving it for granular does so once more,
  // leaving an empty buffer written from 0.
  f.Block(0.5f, p);
  f.processor->set_playback_mode(kCloudsGranular);
  f.processor->Prepare();
  EXPECT_EQ(f.processor->buffers()[0].write_head(), 0);
  for (int16_t s : f.Snapshot()) ASSERT_EQ(s, 0);
}

TEST(CloudsProcessor, QualityChangeRestartsFromSilence) {
  ProcessorFixture f;
  CloudsParameters p = Knobs();
  for (int n = 0; n < 200; ++n) f.Block(0.5f, p);
  f.processor->SetQuality(1, false);
  // A quality change only sets the flag; the layout happens in the next Block's Prepare.
  EXPECT_TRUE(f.processor->reset_buffers());
  f.Block(0.0f, p);
  // The block right after the change wrote 32 silent samples into a cleared buffer.
  for (int16_t s : f.Snapshot()) ASSERT_EQ(s, 0);
}

TEST(CloudsProcessor, EveryModeStaysFiniteAndBoundedOverAKnobGrid) {
  // Corner settings visited in turn, each held for a stretch of blocks.
  struct Setting {
    float position, size, pitch, density, texture, feedback, reverb;
    bool freeze;
  };
  const Setting grid[] = {
      {0.0f, 0.0f, -24.0f, 0.0f, 0.0f, 0.0f, 0.0f, false}, {1.0f, 1.0f, 24.0f, 1.0f, 1.0f, 1.0f, 1.0f, false},
      {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, false},   {1.0f, 0.0f, 24.0f, 0.2f, 0.9f, 1.0f, 0.0f, true},
      {0.0f, 1.0f, -24.0f, 0.8f, 0.1f, 1.0f, 1.0f, true},  {0.3f, 0.7f, 7.0f, 0.45f, 0.8f, 0.9f, 0.2f, false},
      {1.0f, 1.0f, -24.0f, 1.0f, 0.0f, 0.0f, 1.0f, true},  {0.0f, 0.0f, 24.0f, 0.0f, 1.0f, 1.0f, 1.0f, false},
  };
  for (int mode = 0; mode < 4; ++mode) {
    // Each of the 16 mode and quality pairs gets a fresh processor; quality bit 0 picks mono and
    // bit 1 low fidelity.
    for (int quality = 0; quality < 4; ++quality) {
      ProcessorFixture f;
      f.processor->set_playback_mode(mode);
      f.processor->SetQuality(quality & 1 ? 1 : 2, quality > 1);
      float wet_peak = 0.0f;
      int32_t out_peak = 0;
      for (const Setting& s : grid) {
        CloudsParameters p;
        p.position = s.position;
        p.size = s.size;
        p.pitch = s.pitch;
        p.density = s.density;
        p.texture = s.texture;
        p.feedback = s.feedback;
        p.reverb = s.reverb;
        p.freeze = s.freeze;
        p.dry_wet = 1.0f;
        p.stereo_spread = 1.0f;
        ShortFrame out[32];
        for (int n = 0; n < 120; ++n) {
          // Gates the input in every 40 blocks: 30 at full level, then 10 silent, so each setting
          // meets both bursts and silence.
          f.Block(n % 40 < 30 ? 1.0f : 0.0f, p, out);
          for (int i = 0; i < 32; ++i) {
            const FloatFrame w = f.processor->wet()[i];
            ASSERT_TRUE(std::isfinite(w.l) && std::isfinite(w.r)) << mode << " " << quality;
            wet_peak = std::max({wet_peak, std::fabs(w.l), std::fabs(w.r)});
            out_peak = std::max<int32_t>({out_peak, std::abs(out[i].l), std::abs(out[i].r)});
          }
        }
      }
      // Wet must stay under 8 even at full feedback, while every pair still gives clearly audible
      // output.
      EXPECT_LT(wet_peak, 8.0f) << mode << " " << quality;
      EXPECT_GT(out_peak, 1000) << mode << " " << quality;
    }
  }
}

// Frequency (radians per sample) of the strongest component between 0.02
// and 0.12, by a scan of Hann-windowed DFT bins.
float PeakFrequency(const std::vector<int16_t>& x) {
  const size_t n = x.size();
  std::vector<double> windowed(n);
  // The Hann window lowers leakage, so the tone's own peak beats the sidelobes.
  for (size_t i = 0; i < n; ++i) windowed[i] = (0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * i / n)) * x[i];
  float best_w = 0.0f;
  double best_power = -1.0;
  // Tries 250 frequencies 0.0004 apart, finer than the 8192-sample bin spacing of about 0.00077.
  // On ties the first frequency with the highest power is kept.
  for (float w = 0.02f; w < 0.12f; w += 0.0004f) {
    // Rotating phasor instead of a cosine per sample.
    const double c = std::cos(w), s = std::sin(w);
    double pr = 1.0, pi = 0.0, re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i) {
      re += windowed[i] * pr;
      im += windowed[i] * pi;
      // Turns the phasor by w each sample: a complex multiply by (c, s).
      const double t = pr * c - pi * s;
      pi = pr * s + pi * c;
      pr = t;
    }
    const double power = re * re + im * im;
    if (power > best_power) {
      best_power = power;
      best_w = w;
    }
  }
  return best_w;
}

TEST(CloudsProcessor, AnOctaveUpDoublesThePitchInEveryMode) {
  for (int mode = 0; mode < 4; ++mode) {
    float peak[2] = {0.0f, 0.0f};
    for (int octave = 0; octave < 2; ++octave) {
      ProcessorFixture f;
      f.processor->set_playback_mode(mode);
      CloudsParameters p = Knobs();
      p.pitch = 12.0f * octave;
      // Random grain starts: regular ones would comb the spectrum at the
      // grain rate. A still delay line: a gliding one bends the pitch.
      p.density = mode == kCloudsGranular ? 0.9f : 0.5f;
      p.position = mode == kCloudsLoopingDelay ? 0.0f : 0.3f;
      // The longest pitch-shifter window keeps its tap crossfades slow.
      if (mode == kCloudsLoopingDelay) p.size = 1.0f;
      p.feedback = 0.0f;
      p.reverb = 0.0f;
      p.stereo_spread = 0.0f;
      std::vector<int16_t> left;
      ShortFrame out[32];
      // The first 200 blocks let buffers and grains settle; the last 256 blocks give 8192 samples
      // for the scan.
      for (int n = 0; n < 456; ++n) {
        // A pure tone: the source without its noise.
        ShortFrame in[32];
        for (auto& s : in) {
          f.phase += 0.0421f;
          s.l = s.r = static_cast<int16_t>(12000.0f * std::sin(f.phase));
        }
        f.processor->Prepare();
        f.processor->mutable_parameters() = p;
        f.processor->Process(in, out, 32);
        if (n >= 200) {
          for (auto& s : out) left.push_back(s.l);
        }
      }
      peak[octave] = PeakFrequency(left);
    }
    // 0.0421 is the input's phase step per sample, so the unshifted peak must sit there.
    EXPECT_NEAR(peak[0], 0.0421f, 0.002f) << mode;
    // The spectral mode moves magnitudes but keeps the measured phases, so
    // its octave lands a little low.
    EXPECT_NEAR(peak[1] / peak[0], 2.0f, 0.15f) << mode;
  }
}

TEST(CloudsProcessor, NanKnobsNeverReachThePlayers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int mode = 0; mode < 4; ++mode) {
    ProcessorFixture f;
    f.processor->set_playback_mode(mode);
    CloudsParameters p = Knobs();
    p.position = nan;
    p.size = nan;
    p.pitch = nan;
    p.density = nan;
    p.texture = nan;
    p.dry_wet = nan;
    p.feedback = nan;
    for (int n = 0; n < 200; ++n) {
      f.Block(0.5f, p);
      for (int i = 0; i < 32; ++i) {
        // Only the left wet channel is checked; stereo_spread and reverb keep their finite Knobs()
        // values.
        ASSERT_TRUE(std::isfinite(f.processor->wet()[i].l)) << mode;
      }
    }
  }
}

TEST(CloudsProcessor, TooLittleMemoryGivesSilenceNotACrash) {
  // Far smaller blocks than the fixture's, so the layout fails in Prepare.
  std::vector<uint8_t> large(40000), small(20000);
  auto processor = std::make_unique<CloudsProcessor>();
  processor->Init(large.data(), large.size(), small.data(), small.size());
  processor->Prepare();
  EXPECT_FALSE(processor->memory_ok());
  ShortFrame in[32], out[32];
  for (auto& s : in) s = ShortFrame{1000, 1000};
  processor->Process(in, out, 32);
  // Silence comes from the early return in Process when memory_ok_ is false.
  for (auto& s : out) EXPECT_EQ(s.l, 0);
}

}  // namespace
}  // namespace fent
