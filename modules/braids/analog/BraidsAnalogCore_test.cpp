// The band-limited analog core and the pitch conversions every braids shape
// stands on.
#include "modules/braids/analog/BraidsAnalogCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/braids/analog/BraidsPitch.h"
#include "modules/braids/tables/BraidsTables.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

double IncrementHz(uint32_t increment) { return increment * 96000.0 / 4294967296.0; }

TEST(BraidsPitch, PhaseIncrementFigures) {
  EXPECT_EQ(ComputePhaseIncrement(7680), BraidsPitchIncrements[32] >> 6);
  EXPECT_NEAR(IncrementHz(ComputePhaseIncrement(7680)), 261.63, 0.05);
  EXPECT_NEAR(IncrementHz(ComputePhaseIncrement(69 * 128)), 440.0, 0.05);
  EXPECT_EQ(ComputePhaseIncrement(16383), ComputePhaseIncrement(20000));
  // A semitone is a semitone everywhere, including across table octaves.
  for (int p = 128; p < 16383; p += 509) {
    EXPECT_NEAR(std::log2(static_cast<double>(ComputePhaseIncrement(p)) / ComputePhaseIncrement(p - 128)) * 12.0,
                1.0, 0.01) << p;
  }
  EXPECT_LE(ComputePhaseIncrement(-3000), ComputePhaseIncrement(0));
  EXPECT_EQ(ComputePhaseIncrement(-32768), 0u);  // far below: silent, no wild shift
}

TEST(BraidsPitch, DelayIsOnePeriodAndHeldOnBassNotes) {
  for (int note : {0, 24, 60, 100, 127}) {
    const double period = 96000.0 / (440.0 * std::pow(2.0, (note - 69) / 12.0));
    EXPECT_NEAR(ComputeDelay(note * 128) / 65536.0 / period, 1.0, 0.002) << note;
  }
  // Below pitch 0 the shift count would turn negative: the pitch is held.
  EXPECT_EQ(ComputeDelay(-1), ComputeDelay(0));
  EXPECT_EQ(ComputeDelay(-9000), ComputeDelay(0));
  EXPECT_EQ(ComputeDelay(20000), BraidsDelayTable[0] >> 12);
}

// One core on one waveform, rendered in blocks of 24 at 96 kHz.
std::vector<float> RenderCore(int32_t waveform, int16_t pitch, int16_t parameter, int blocks) {
  BraidsAnalogCore core;
  core.Init();
  const uint8_t sync[24] = {};
  std::vector<float> out;
  int16_t buffer[24];
  for (int b = 0; b < blocks; ++b) {
    core.shape = waveform;
    core.pitch = pitch;
    core.parameter = parameter;
    core.aux_parameter = 16384;
    core.Render(sync, buffer, nullptr, 24);
    for (int16_t s : buffer) out.push_back(s / 32768.0f);
  }
  return out;
}

TEST(BraidsAnalogCore, EveryWaveformSoundsAtItsPitch) {
  for (int w = kBraidsSaw; w <= kBraidsBuzz; ++w) {
    for (int note : {36, 69, 96}) {
      SCOPED_TRACE(testing::Message() << "waveform " << w << " note " << note);
      const std::vector<float> x = RenderCore(w, static_cast<int16_t>(note * 128), 16384, 1500);
      ASSERT_TRUE(harness::AllFinite(x));
      EXPECT_GT(harness::Rms(x), 0.1f);
      EXPECT_NEAR(harness::Cents(harness::PitchHz(x, 96000.0), harness::NoteHz(note)), 0.0, 3.0);
    }
  }
}

TEST(BraidsAnalogCore, ParametersAreHeldToTheirUsefulRange) {
  // SQUARE: above 32000 acts as 32000; VARIABLE SAW: below 1024 as 1024.
  EXPECT_EQ(RenderCore(kBraidsSquare, 7680, 32767, 20), RenderCore(kBraidsSquare, 7680, 32000, 20));
  EXPECT_EQ(RenderCore(kBraidsVariableSaw, 7680, 0, 20), RenderCore(kBraidsVariableSaw, 7680, 1024, 20));
  EXPECT_NE(RenderCore(kBraidsSquare, 7680, 0, 20), RenderCore(kBraidsSquare, 7680, 16000, 20));
}

TEST(BraidsAnalogCore, ChangingTheWaveformRestartsThePhase) {
  BraidsAnalogCore core;
  core.Init();
  const uint8_t sync[24] = {};
  int16_t buffer[24];
  core.shape = kBraidsSine;
  core.pitch = 7680;
  for (int b = 0; b < 10; ++b) core.Render(sync, buffer, nullptr, 24);
  EXPECT_NE(core.phase, 0u);
  core.shape = kBraidsTriangle;
  core.pitch = 9000;
  core.Render(sync, buffer, nullptr, 24);
  EXPECT_EQ(core.pitch, 7680);  // the restart renders one block at its start pitch
  EXPECT_LT(core.phase, 24u * ComputePhaseIncrement(9000));
}

TEST(BraidsAnalogCore, SyncedSlaveFollowsItsMaster) {
  BraidsAnalogCore master, slave;
  master.Init();
  slave.Init();
  const uint8_t none[24] = {};
  uint8_t sync[24];
  int16_t a[24], b[24];
  std::vector<float> out;
  for (int block = 0; block < 2000; ++block) {
    master.shape = slave.shape = kBraidsSaw;
    master.pitch = 60 * 128;
    slave.pitch = 67 * 128;  // a fifth above, reset by every master cycle
    master.Render(none, a, sync, 24);
    slave.Render(sync, b, nullptr, 24);
    for (int16_t s : b) out.push_back(s / 32768.0f);
  }
  EXPECT_NEAR(harness::Cents(harness::PitchHz(out, 96000.0), harness::NoteHz(60)), 0.0, 3.0);
}

}  // namespace
}  // namespace fent
