// The curves that the braids shapes are tuned against: the points they must
// pass through and the formulas they follow. A changed constant or a broken
// generator fails here.
#include "modules/braids/tables/BraidsTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fent {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Converts a MIDI note number to hertz with note 69 at 440 Hz and 12 notes per octave, so note 81
// gives 880 Hz and note 0 about 8.18 Hz.
double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

template <typename T>
void ExpectEvery16th(const T* table, const std::vector<int>& points, int tolerance) {
  ASSERT_EQ(points.size(), 17u);
  for (int k = 0; k < 17; ++k) EXPECT_NEAR(table[16 * k], points[k], tolerance) << "entry " << 16 * k;
}

TEST(BraidsTables, CurvesPassThroughTheirPoints) {
  ExpectEvery16th(BraidsSineFoldCurve, {-32766, -31416, -29273, -25696, -20079, -12652, -5292, -844, 0, 844,
                                        5292, 12652, 20079, 25696, 29273, 31416, 32682}, 0);
  ExpectEvery16th(BraidsTriangleFoldCurve, {-78, 1526, 30122, 16727, -32766, 32257, -12587, -30855, -78,
                                            30700, 12431, -32412, 32610, -16883, -30278, -1682, 19915}, 0);
  ExpectEvery16th(BraidsSvfDamping, {65534, 32893, 26717, 22577, 19373, 16725, 14449, 12442, 10639, 8999,
                                     7490, 6090, 4783, 3555, 2396, 1298, 253}, 0);
  ExpectEvery16th(BraidsSaturation, {-32766, -31996, -30765, -28832, -25886, -21588, -15707, -8324, 0, 8325,
                                     15707, 21588, 25886, 28832, 30765, 31996, 32728}, 0);
  ExpectEvery16th(BraidsVosimWindow, {0, 65534, 64770, 62602, 59124, 54490, 48902, 42606, 35879, 29014,
                                      22315, 16074, 10566, 6032, 2671, 632, 0}, 0);
  // The grain window is checked only over its first 129 entries, at every 16th; entries 129 to 512
  // must all be exactly zero.
  const std::vector<int> grain = {0, 4798, 16383, 27968, 32767, 27968, 16383, 4798, 0};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(BraidsGrainWindow[16 * k], grain[k], 1) << 16 * k;
  for (int i = 129; i < 513; ++i) ASSERT_EQ(BraidsGrainWindow[i], 0) << i;
}

TEST(BraidsTables, MonotoneCurvesStayMonotone) {
  // The index runs to 255 so that the comparison with i + 1 also covers the guard entry 256.
  for (int i = 0; i < 256; ++i) {
    EXPECT_LE(BraidsSineFoldCurve[i], BraidsSineFoldCurve[i + 1]) << i;
    EXPECT_LE(BraidsSaturation[i], BraidsSaturation[i + 1]) << i;
    EXPECT_GE(BraidsSvfDamping[i], BraidsSvfDamping[i + 1]) << i;
  }
}

TEST(BraidsTables, FormulaTablesFollowTheirFormulas) {
  for (int i = 0; i <= 256; ++i) {
    // At i = 0 the formula gives 127 - 32639.5 = -32512.5, and at i = 128 it gives 32766.5. The
    // exact checks below pin these ends to -32512 and 32766.
    EXPECT_NEAR(BraidsSineTable[i], 127.0 - 32639.5 * std::cos(2.0 * kPi * i / 256.0), 2.0) << i;
    EXPECT_NEAR(BraidsMorphSaturation[i], 32766.0 * std::tanh((i - 128) / 16.0), 1.0) << i;
    // Below note 127 the entry is floor(65536 sin(pi f / 96000)); note 0 (8.18 Hz) gives
    // floor(17.5) = 17. From entry 127 on, the table is flat at 25078.
    const double svf = i < 127 ? std::floor(65536.0 * std::sin(kPi * NoteHz(i) / 96000.0)) : 25078.0;
    EXPECT_NEAR(BraidsSvfFrequency[i], svf, 2.0) << i;
  }
  EXPECT_EQ(BraidsSineTable[0], -32512);
  EXPECT_EQ(BraidsSineTable[256], -32512);
  EXPECT_EQ(BraidsSineTable[128], 32766);
  EXPECT_EQ(BraidsSvfFrequency[0], 17);
  EXPECT_EQ(BraidsSvfFrequency[127], 25078);
  for (int i = 0; i < 97; ++i) {
    // Pitch 14848 + 16 i in 1/128 semitone is note 116 + i / 8, so the 97 entries run from note
    // 116 to note 128, one octave in eighth-semitone steps.
    const double hz = NoteHz((14848.0 + 16.0 * i) / 128.0);
    // 2^33 is twice the 32-bit phase range, and 2^27 is the delay scale given in the header.
    EXPECT_NEAR(BraidsPitchIncrements[i], 8589934592.0 * hz / 96000.0, 1.0) << i;
    EXPECT_NEAR(BraidsDelayTable[i], 134217728.0 * 96000.0 / hz, 1.0) << i;
  }
  // Across the one octave the delay halves: 1939073583 / 2 is about 969536791.
  EXPECT_EQ(BraidsDelayTable[0], 1939073583u);
  EXPECT_EQ(BraidsDelayTable[96], 969536791u);
  for (int step = 0; step < 16; ++step) {
    // Entry 16 step + 15 is the top level of each phase step; at that level the sine peaks at 63
    // and the square is +16 for the first half and -16 for the second.
    EXPECT_EQ(BraidsFormantSine[16 * step + 15], std::lround(63 * std::sin(2.0 * kPi * step / 16.0)));
    EXPECT_EQ(BraidsFormantSquare[16 * step + 15], step < 8 ? 16 : -16);
  }
}

TEST(BraidsTables, PulseTrainsGoFromRichToPure) {
  // Peak at full scale; the last wave is a sine (one zero crossing pair per
  // cycle), the first a narrow pulse (almost all its energy near phase 0).
  for (int w = 0; w < 15; ++w) {
    int peak = 0;
    // The peak is taken over all 257 entries, the guard included, and each of the 15 waves must
    // reach full scale within 2.
    for (int i = 0; i < 257; ++i) peak = std::max(peak, std::abs(static_cast<int>(BraidsPulseTrains[w][i])));
    EXPECT_NEAR(peak, 32767, 2) << w;
  }
  EXPECT_NEAR(BraidsPulseTrains[14][64], 0, 300);
  EXPECT_NEAR(BraidsPulseTrains[14][128], -32767, 2);
  EXPECT_LT(std::abs(BraidsPulseTrains[0][128]), 2000);
}

TEST(BraidsTables, SungFormantsOfTheFirstCell) {
  // These are the five formants of colour row 0, timbre column 0, which are the first five entries
  // in the header's layout.
  const int positions[5] = {9519, 10738, 12448, 12636, 12892};
  const int amplitudes[5] = {16384, 7318, 5813, 5813, 1638};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(BraidsFofFormants[k], positions[k], 2) << k;
    EXPECT_NEAR(BraidsFofAmplitudes[k], amplitudes[k], 2) << k;
  }
  for (int i = 0; i < 125; ++i) {
    EXPECT_GE(BraidsFofFormants[i], 7570);
    EXPECT_LE(BraidsFofFormants[i], 14200);
    EXPECT_GE(BraidsFofAmplitudes[i], 10);
    // Every fifth entry is the first formant of a cell and may reach 16384; the others stay at or
    // below 10337.
    EXPECT_LE(BraidsFofAmplitudes[i], i % 5 == 0 ? 16384 : 10337);
  }
}

TEST(BraidsTables, FmRatioPlateausAreMusicalRatios) {
  // The entry is shifted right one bit, centred on 8192, with 1536 per octave. Index 0 must come
  // to 8192 - 4608 = 3584, three octaves down, giving 0.125.
  auto ratio = [](int index) { return std::pow(2.0, ((BraidsFmRatios[index] >> 1) - 8192) / 1536.0); };
  EXPECT_NEAR(ratio(0), 0.125, 1e-3);
  EXPECT_NEAR(ratio(55), 1.0, 1e-3);
  EXPECT_NEAR(ratio(76), 2.0, 1e-3);
  EXPECT_NEAR(ratio(128), 8.0, 1e-2);
}

// The wave bank: waves centred on the byte 128, with a guard copy of the
// first sample, and neighbours inside a family close to each other.
TEST(BraidsTables, WaveBankWavesAreCentredGuardedAndMorphSmoothly) {
  double total = 0.0;
  int pairs = 0;
  for (int w = 0; w < kBraidsWaveCount; ++w) {
    const uint8_t* b = BraidsWaveBank + w * kBraidsWaveBytes;
    EXPECT_EQ(b[128], b[0]) << w;
    double mean = 0.0;
    // Samples are unsigned bytes, so 128 is taken as zero.
    for (int i = 0; i < 128; ++i) mean += b[i] - 128.0;
    EXPECT_NEAR(mean / 128.0, 0.0, 4.0) << w;
    // The last wave of each group of 16 is not compared with the first wave of the next group.
    if (w % 16 == 15) continue;
    const uint8_t* n = b + kBraidsWaveBytes;
    double distance = 0.0;
    for (int i = 0; i < 128; ++i) distance += std::abs(static_cast<double>(n[i]) - b[i]);
    // Byte distance (of 127 full scale) from one wave to the next in its family.
    EXPECT_LT(distance / 128.0, 48.0) << w;
    total += distance / 128.0;
    ++pairs;
  }
  // With 16 of the 256 waves skipped, the mean is over 240 neighbouring pairs.
  EXPECT_LT(total / pairs, 20.0);
  for (const BraidsWavetableBank& bank : BraidsWavetableBanks) {
    EXPECT_TRUE(bank.count == 16 || bank.count == 8 || bank.count == 4);
  }
  EXPECT_EQ(BraidsWavetableBanks[11].count, 8);
  EXPECT_EQ(BraidsWavetableBanks[16].count, 8);
  EXPECT_EQ(BraidsWavetableBanks[19].count, 4);
  EXPECT_EQ(BraidsWavetableBanks[19].waves[0], 252);
  EXPECT_EQ(BraidsWavetableBanks[19].waves[4], 254);
}

}  // namespace
}  // namespace fent
