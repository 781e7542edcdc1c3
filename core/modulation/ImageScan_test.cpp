// Playback of the image scanner: scan timing against the tempo, the five
// knobs, and the hand-over of a new picture.
#include "core/modulation/ImageScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/project/ImageScanParams.h"

namespace fent {
namespace {

enum Knob { kLength = 0, kDirection = 1, kSmoothing = 2, kRange = 3, kInvert = 4 };

// A horizontal gradient: every lane rises from 0 at the left edge to 1 at the
// right; lane k is scaled by (k + 1) / 10 so the lanes differ.
std::unique_ptr<ImageScan> Gradient() {
  auto scan = std::make_unique<ImageScan>();
  scan->loaded = 1;
  for (int k = 0; k < kImageLanes; ++k) {
    for (int c = 0; c < kImageColumns; ++c) scan->lanes[k][c] = c / 255.0f * (k + 1) / 10.0f;
  }
  return scan;
}

struct ScanRig {
  std::unique_ptr<ImageScan> scan = Gradient();
  float params[5];
  float out[8][kImageLanes];
  ScanRig() {
    for (int i = 0; i < 5; ++i) params[i] = ImageScanParams()[i].default_value;
    params[kSmoothing] = 0.0f;
    Option(kLength, 2);  // 1 BAR
  }
  void Option(int knob, int index) {
    params[knob] = static_cast<float>(index) / (ImageScanParams()[knob].option_count - 1);
  }
  // Lane `lane` at every control step of `blocks` blocks at `bpm`.
  std::vector<float> Run(int blocks, int lane = 9, float bpm = 120.0f, bool restart_first = true) {
    std::vector<float> v;
    for (int b = 0; b < blocks; ++b) {
      scan->Process(params, restart_first && b == 0, out, 8, bpm, 0.0005f);
      for (int s = 0; s < 8; ++s) v.push_back(out[s][lane]);
    }
    return v;
  }
};

TEST(ImageScan, DirectionsRangeAndInvert) {
  struct Case {
    int direction;
    int range;   // 0 bipolar, 1 unipolar
    int invert;
    float first, middle, last;  // lane 9 at the start, half way, end of a pass
  };
  // One pass of 1 BAR at 120 BPM is 4000 control steps.
  const Case cases[] = {
      {0, 1, 0, 0.0f, 0.5f, 1.0f},   // forward
      {1, 1, 0, 1.0f, 0.5f, 0.0f},   // reverse starts at the right edge
      {0, 0, 0, -1.0f, 0.0f, 1.0f},  // bipolar
      {0, 1, 1, 1.0f, 0.5f, 0.0f},   // inverted
      {1, 0, 1, -1.0f, 0.0f, 1.0f},  // reverse, inverted, bipolar
      {2, 1, 0, 0.0f, 0.5f, 1.0f},   // ping-pong: the way there
  };
  for (const Case& c : cases) {
    ScanRig rig;
    rig.Option(kDirection, c.direction);
    rig.Option(kRange, c.range);
    rig.Option(kInvert, c.invert);
    const std::vector<float> v = rig.Run(500);
    EXPECT_NEAR(v[5], c.first, 0.02f) << c.direction << c.range << c.invert;
    EXPECT_NEAR(v[1999], c.middle, 0.02f) << c.direction << c.range << c.invert;
    EXPECT_NEAR(v[3997], c.last, 0.02f) << c.direction << c.range << c.invert;
  }
}

TEST(ImageScan, ForwardRisesAlongTheGradientAndLanesDiffer) {
  ScanRig rig;
  rig.Option(kRange, 1);
  const std::vector<float> v = rig.Run(400);
  for (size_t i = 10; i < v.size(); i += 10) EXPECT_GT(v[i], v[i - 10]);
  // Lane 0 is a tenth of lane 9 on this picture.
  EXPECT_NEAR(rig.out[7][0] * 10.0f, rig.out[7][9], 1e-3f);
}

TEST(ImageScan, PassLengthFollowsTempoAndScanLength) {
  struct Case {
    int length;   // option index: 0 = 1/4 BAR .. 7 = 32 BARS
    float bpm;
    int steps;    // control steps in one pass
  };
  const Case cases[] = {{2, 120.0f, 4000}, {2, 60.0f, 8000}, {0, 120.0f, 1000}, {3, 240.0f, 4000}};
  for (const Case& c : cases) {
    ScanRig rig;
    rig.Option(kLength, c.length);
    rig.Option(kRange, 1);
    const std::vector<float> v = rig.Run(c.steps / 8 + 20, 9, c.bpm);
    // The value falls back to the left edge right after a full pass.
    int wrap = -1;
    for (size_t i = 1; i < v.size(); ++i) {
      if (v[i] < v[i - 1] - 0.5f) {
        wrap = static_cast<int>(i);
        break;
      }
    }
    EXPECT_NEAR(wrap, c.steps, 2) << c.length << " " << c.bpm;
  }
}

TEST(ImageScan, PingPongGoesThereAndBackInTwiceTheTime) {
  ScanRig rig;
  rig.Option(kDirection, 2);
  rig.Option(kRange, 1);
  const std::vector<float> v = rig.Run(1300);
  EXPECT_NEAR(v[3999], 1.0f, 0.01f);
  EXPECT_NEAR(v[5999], 0.5f, 0.01f);
  EXPECT_NEAR(v[7990], 0.0f, 0.01f);
  EXPECT_NEAR(v[8000 + 1999], 0.5f, 0.01f);  // and again
  for (size_t i = 4100; i < 7900; i += 10) EXPECT_LT(v[i], v[i - 10]);
}

TEST(ImageScan, SmoothingTimeConstants) {
  struct Case {
    float smoothing;
    int steps;  // control steps to reach 63% of a step change
  };
  // 0.5 s^2 + 0.5 ms: one control step at 0; about 1001 steps at 1.
  const Case cases[] = {{0.0f, 1}, {0.5f, 251}, {1.0f, 1001}};
  for (const Case& c : cases) {
    auto scan = std::make_unique<ImageScan>();
    scan->loaded = 1;
    for (int col = 0; col < kImageColumns; ++col) scan->lanes[0][col] = 1.0f;
    float params[5] = {0.0f, 0.0f, c.smoothing, 1.0f, 0.0f};
    float out[8][kImageLanes];
    int reached = -1;
    for (int b = 0; b < 200 && reached < 0; ++b) {
      scan->Process(params, false, out, 8, 120.0f, 0.0005f);
      for (int s = 0; s < 8; ++s) {
        if (reached < 0 && out[s][0] >= 1.0f - std::exp(-1.0f)) reached = b * 8 + s + 1;
      }
    }
    EXPECT_NEAR(reached, c.steps, 2 + c.steps / 100) << c.smoothing;
  }
}

TEST(ImageScan, NoPictureGivesZeroInBothRanges) {
  for (int range : {0, 1}) {
    for (int invert : {0, 1}) {
      ImageScan scan;
      float params[5] = {0.5f, 0.0f, 0.0f, static_cast<float>(range), static_cast<float>(invert)};
      float out[8][kImageLanes];
      for (int b = 0; b < 10; ++b) scan.Process(params, false, out, 8, 120.0f, 0.0005f);
      for (auto& step : out) {
        for (float x : step) EXPECT_EQ(x, 0.0f);
      }
    }
  }
}

TEST(ImageScan, RestartGoesBackToTheStart) {
  ScanRig rig;
  rig.Option(kRange, 1);
  rig.Run(200);
  EXPECT_GT(rig.scan->scan_position, 0.3f);
  rig.scan->Process(rig.params, true, rig.out, 8, 120.0f, 0.0005f);
  EXPECT_LT(rig.scan->scan_position, 0.01f);
}

TEST(ImageScan, TakeImageSwapsThePictureAndKeepsThePlayback) {
  ImageScan engine;
  engine.scan_phase = 0.3;
  engine.smoothed[2] = 0.7f;
  auto loaded = Gradient();
  loaded->thumbnail.assign(12, 200);
  loaded->thumbnail_width = 4;
  loaded->thumbnail_height = 3;
  const uint8_t* pixels = loaded->thumbnail.data();

  ImageScan::TakeImage(engine, *loaded);
  EXPECT_EQ(engine.loaded, 1);
  EXPECT_EQ(engine.thumbnail.data(), pixels);  // moved, not copied
  EXPECT_EQ(engine.thumbnail_width, 4);
  EXPECT_EQ(engine.thumbnail_height, 3);
  EXPECT_FLOAT_EQ(engine.lanes[9][255], 1.0f);
  EXPECT_EQ(engine.scan_phase, 0.3);
  EXPECT_EQ(engine.smoothed[2], 0.7f);
  // The temporary now holds the previous (empty) picture.
  EXPECT_EQ(loaded->loaded, 0);
  EXPECT_TRUE(loaded->thumbnail.empty());
  EXPECT_EQ(loaded->lanes[9][255], 0.0f);

  // An empty record removes the picture.
  ImageScan empty;
  ImageScan::TakeImage(engine, empty);
  EXPECT_EQ(engine.loaded, 0);
  EXPECT_TRUE(engine.thumbnail.empty());
}

TEST(ImageScan, KnobValuesThatAreNotNumbersAreHarmless) {
  ScanRig rig;
  for (float& p : rig.params) p = std::nanf("");
  for (float x : rig.Run(50)) EXPECT_TRUE(std::isfinite(x));
  rig.scan->Process(rig.params, false, rig.out, 8, std::nanf(""), 0.0005f);
  for (auto& step : rig.out) {
    for (float x : step) EXPECT_TRUE(std::isfinite(x));
  }
}

}  // namespace
}  // namespace fent
