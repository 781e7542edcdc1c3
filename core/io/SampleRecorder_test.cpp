#include "core/io/SampleRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace fent {
namespace {

// A recorder of `capacity` frames, armed for a take with `written` frames in.
void Arm(SampleRecorder& r, int capacity, int written, int source = 0) {
  r.buffer.assign(static_cast<size_t>(capacity) * 2, -9.0f);
  r.armed.store(false);
  r.written.store(written);
  r.peak.store(0.0f);
  r.source.store(source);
  r.armed.store(true);
}

std::vector<float> Ramp(int n, float offset) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[i] = offset + 0.001f * static_cast<float>(i);
  return x;
}

TEST(SampleRecorder, MixBlocksAppendUntilTheTakeIsFull) {
  SampleRecorder r;
  Arm(r, 1000, 0);
  const std::vector<float> l = Ramp(192, 0.1f), rr = Ramp(192, -0.5f);
  for (int b = 0; b < 4; ++b) r.CaptureMix(l.data(), rr.data(), 192);
  EXPECT_EQ(r.written.load(), 768);
  EXPECT_TRUE(r.armed.load());
  EXPECT_EQ(r.buffer[2 * 200], l[8]);
  EXPECT_EQ(r.buffer[2 * 200 + 1], rr[8]);

  // 232 frames of room: the next block gives 192, the one after 40 and the
  // take ends there.
  r.CaptureMix(l.data(), rr.data(), 192);
  EXPECT_EQ(r.written.load(), 960);
  r.CaptureMix(l.data(), rr.data(), 192);
  EXPECT_EQ(r.written.load(), 1000);
  EXPECT_FALSE(r.armed.load());
  EXPECT_EQ(r.buffer[2 * 999], l[39]);
  EXPECT_EQ(r.buffer[2 * 999 + 1], rr[39]);

  // Disarmed: nothing changes.
  const std::vector<float> before = r.buffer;
  const float peak = r.peak.load();
  r.CaptureMix(l.data(), rr.data(), 192);
  r.CaptureInput(l.data(), 96, 2);
  EXPECT_EQ(r.written.load(), 1000);
  EXPECT_EQ(r.peak.load(), peak);
  EXPECT_EQ(r.buffer, before);
}

TEST(SampleRecorder, HundredFramesOfRoomTakeHundredFramesAndDisarm) {
  SampleRecorder r;
  Arm(r, 1000, 900);
  const std::vector<float> l = Ramp(192, 0.0f);
  r.CaptureMix(l.data(), l.data(), 192);
  EXPECT_EQ(r.written.load(), 1000);
  EXPECT_FALSE(r.armed.load());
  EXPECT_EQ(r.buffer[2 * 999], l[99]);
}

TEST(SampleRecorder, MeterTakesTheBlockPeakAndDecays) {
  SampleRecorder r;
  Arm(r, 10000, 0);
  std::vector<float> loud(192, 0.0f), silent(192, 0.0f);
  loud[17] = -1.0f;
  r.CaptureMix(silent.data(), loud.data(), 192);
  EXPECT_EQ(r.peak.load(), 1.0f);
  r.CaptureMix(silent.data(), silent.data(), 192);
  EXPECT_FLOAT_EQ(r.peak.load(), 0.9f);
  r.CaptureMix(silent.data(), silent.data(), 192);
  EXPECT_FLOAT_EQ(r.peak.load(), 0.81f);
  loud[17] = 0.95f;
  r.CaptureMix(loud.data(), silent.data(), 192);
  EXPECT_FLOAT_EQ(r.peak.load(), 0.95f);
}

TEST(SampleRecorder, InputIsTakenInChunksOfAtMost256Frames) {
  // Mono: right is left; the meter decays once per chunk (256, 256, 88).
  SampleRecorder r;
  Arm(r, 10000, 0, 1);
  std::vector<float> mono(600, 0.0f);
  for (int i = 0; i < 600; ++i) mono[i] = i == 100 ? 1.0f : 0.001f * static_cast<float>(i % 7);
  r.CaptureInput(mono.data(), 600, 1);
  EXPECT_EQ(r.written.load(), 600);
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(r.buffer[2 * i], mono[i]);
    ASSERT_EQ(r.buffer[2 * i + 1], mono[i]);
  }
  EXPECT_FLOAT_EQ(r.peak.load(), 0.81f);

  // A device buffer longer than the room fills the take and stops there.
  Arm(r, 500, 0, 1);
  const std::vector<float> three(3 * 300, 0.25f);
  r.CaptureInput(three.data(), 300, 3);
  r.CaptureInput(three.data(), 300, 3);
  EXPECT_EQ(r.written.load(), 500);
  EXPECT_FALSE(r.armed.load());
}

// Every input layout keeps its sides: left from the first channel, right
// from the second, or the first again on a one-channel device; channels past
// the second are left out of the take and of the meter. Each channel has its
// own level and every other frame is inverted, so a side taken from the
// wrong channel or the wrong frame shows.
TEST(SampleRecorder, EachInputLayoutKeepsLeftAndRightOnTheirOwnSides) {
  constexpr float kLevels[6] = {0.25f, -0.5f, 0.9f, 0.95f, 0.8f, -0.6f};
  struct Case {
    const char* what;
    int channels;
    int right_from;  // the device channel the right side comes from
    float peak;
  };
  const Case cases[] = {
      {"mono", 1, 0, 0.25f},
      {"stereo", 2, 1, 0.5f},
      {"three channels", 3, 1, 0.5f},
      {"six channels", 6, 1, 0.5f},
  };
  const auto sample = [&](int frame, int channel) {
    return (frame % 2 == 0 ? 1.0f : -1.0f) * kLevels[channel];
  };
  constexpr int kFrames = 600;  // over three chunks
  for (const Case& c : cases) {
    std::vector<float> in(static_cast<size_t>(kFrames * c.channels));
    for (int i = 0; i < kFrames; ++i) {
      for (int k = 0; k < c.channels; ++k) in[static_cast<size_t>(i * c.channels + k)] = sample(i, k);
    }
    SampleRecorder r;
    Arm(r, 10000, 0, 1);
    r.CaptureInput(in.data(), kFrames, c.channels);
    EXPECT_EQ(r.written.load(), kFrames) << c.what;
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_EQ(r.buffer[2 * i], sample(i, 0)) << c.what << " left, frame " << i;
      ASSERT_EQ(r.buffer[2 * i + 1], sample(i, c.right_from)) << c.what << " right, frame " << i;
    }
    EXPECT_FLOAT_EQ(r.peak.load(), c.peak) << c.what;
  }
}

TEST(SampleRecorder, UnsizedBufferOrBadArgumentsAreHarmless) {
  SampleRecorder r;  // the engine has not sized it
  r.armed.store(true);
  const float x[8] = {};
  r.CaptureMix(x, x, 4);
  EXPECT_EQ(r.written.load(), 0);
  EXPECT_FALSE(r.armed.load()) << "no room is a full take";
  Arm(r, 100, 0, 1);
  r.CaptureInput(x, 4, 0);
  r.CaptureInput(nullptr, 4, 2);
  r.CaptureInput(x, -5, 2);
  r.CaptureMix(x, x, -5);
  EXPECT_EQ(r.written.load(), 0);
  EXPECT_TRUE(r.armed.load());
}

}  // namespace
}  // namespace fent
