// The audio engine hands every rendered block to the mix recorder and, while
// a mix take runs, to the sample recorder.
#include <gtest/gtest.h>

#include <cmath>

#include "core/io/MixRecorder.h"
#include "core/io/SampleRecorder.h"
#include "core/io/WavReader.h"
#include "core/io/WavTestFixture.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

float At16(float x) {
  const double c = std::clamp(static_cast<double>(x), -1.0, 1.0);
  return static_cast<float>(std::nearbyint(c * 32767.0) / 32768.0);
}

struct Rendered {
  std::vector<float> left, right, stem_left, stem_right;
};

TEST(RackRecorders, TheEngineFeedsBothRecordersItsFinalOutput) {
  testing::EngineTestRig rig;
  rig.engine->Start(0);
  rig.Put(0, "probe");
  rig.Probe(0).sine = true;
  rig.Probe(0).log_calls = false;
  rig.project->mixer[0].pan = 0.2f;
  rig.Push(kNoteOn, 0, 69, 100);

  SampleRecorder& take = rig.engine->sample_recorder;
  take.AllocateBuffer();  // as the interface does before a take
  ASSERT_EQ(take.Capacity(), 1440000);
  take.source.store(0);
  take.armed.store(true);

  MixRecorder mix;
  rig.engine->AttachMixRecorder(&mix);
  wavtest::TempFolder tmp;
  const char* names[10] = {"PROBE", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  const std::string path = mix.Start(tmp.Path("recordings"), 16, true, names);
  ASSERT_FALSE(path.empty());

  Rendered out;
  constexpr int kBlocks = 40;
  for (int b = 0; b < kBlocks; ++b) {
    rig.Render();
    out.left.insert(out.left.end(), rig.left, rig.left + kBlockFrames);
    out.right.insert(out.right.end(), rig.right, rig.right + kBlockFrames);
    out.stem_left.insert(out.stem_left.end(), rig.engine->stem_left(0),
                         rig.engine->stem_left(0) + kBlockFrames);
    out.stem_right.insert(out.stem_right.end(), rig.engine->stem_right(0),
                          rig.engine->stem_right(0) + kBlockFrames);
  }
  mix.Stop();

  // The take holds the master output sample for sample.
  ASSERT_EQ(take.written.load(), kBlocks * kBlockFrames);
  float loudest = 0.0f;
  for (size_t i = 0; i < out.left.size(); ++i) {
    ASSERT_EQ(take.buffer[2 * i], out.left[i]);
    ASSERT_EQ(take.buffer[2 * i + 1], out.right[i]);
    loudest = std::max(loudest, std::fabs(out.left[i]));
  }
  EXPECT_GT(loudest, 0.01f) << "the probe is heard";

  // The mix file and voice 1's stem hold the same audio at 16 bits.
  const auto master = LoadWav(path, nullptr);
  ASSERT_TRUE(master);
  ASSERT_EQ(master->frames, kBlocks * kBlockFrames);
  const std::string stem_path =
      path.substr(0, path.size() - 4) + "_stems/1_PROBE.wav";
  const auto stem = LoadWav(stem_path, nullptr);
  ASSERT_TRUE(stem) << stem_path;
  for (size_t i = 0; i < out.left.size(); ++i) {
    ASSERT_EQ(master->left[i], At16(out.left[i])) << i;
    ASSERT_EQ(master->right[i], At16(out.right[i])) << i;
    ASSERT_EQ(stem->left[i], At16(out.stem_left[i])) << i;
    ASSERT_EQ(stem->right[i], At16(out.stem_right[i])) << i;
  }

  // An input take is fed by the input callback, not by the blocks.
  take.armed.store(false);
  take.written.store(0);
  take.source.store(1);
  take.armed.store(true);
  rig.Render(3);
  EXPECT_EQ(take.written.load(), 0);
}

// A module's offset is coupled away before the mixer: the recorded stem is
// what the effects were sent, with the offset gone within 200 ms.
TEST(RackRecorders, TheRecordedStemAndMixAreTheCoupledSignal) {
  testing::EngineTestRig rig;
  rig.engine->Start(0);
  rig.Put(0, "probe");
  rig.Probe(0).level = 0.5f;  // a constant offset
  rig.Probe(0).log_calls = false;
  MixRecorder mix;
  rig.engine->AttachMixRecorder(&mix);
  wavtest::TempFolder tmp;
  const char* names[10] = {"PROBE", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  const std::string path = mix.Start(tmp.Path("recordings"), 24, true, names);
  ASSERT_FALSE(path.empty());
  constexpr int kBlocks = 60;  // 240 ms
  std::vector<float> sent;
  for (int b = 0; b < kBlocks; ++b) {
    rig.Render();
    sent.insert(sent.end(), rig.engine->send_left(2), rig.engine->send_left(2) + kBlockFrames);
  }
  mix.Stop();
  const auto stem = LoadWav(path.substr(0, path.size() - 4) + "_stems/1_PROBE.wav", nullptr);
  ASSERT_TRUE(stem);
  ASSERT_EQ(stem->frames, kBlocks * kBlockFrames);
  const float offset = 0.5f * 1.6f * 0.75f * 0.75f;  // at the default level, centre pan
  EXPECT_GT(stem->left[kBlockFrames - 1], 0.5f * offset) << "the offset's onset passes";
  for (int i = 0; i < kBlocks * kBlockFrames; i += 97) {
    ASSERT_NEAR(sent[i], 0.15f * stem->left[i], 1e-5f) << i;  // send 3 is 0.15, post-fader
  }
  const int last = (kBlocks - 1) * kBlockFrames;
  EXPECT_LT(std::fabs(stem->left[last]), 0.01f * offset);
}

}  // namespace
}  // namespace fent
