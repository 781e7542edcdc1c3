// The four drums and their tables, driven directly with gate flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "modules/peaks/PeaksBassDrum.h"
#include "modules/peaks/PeaksExcitation.h"
#include "modules/peaks/PeaksFmDrum.h"
#include "modules/peaks/PeaksMetalHat.h"
#include "modules/peaks/PeaksSnareDrum.h"
#include "modules/peaks/PeaksTables.h"

namespace fent {
namespace {

// Spot-checks entries of the shared tables against fixed values. Index 256 is read as well, and
// svf_cutoff holds 25078 from index 115 through 256.
TEST(PeaksTables, MatchTheirWorkedFigures) {
  const PeaksTables& t = GetPeaksTables();
  struct U16Case {
    const uint16_t* table;
    int index;
    int value;
  };
  const U16Case u16_cases[] = {
      {t.svf_cutoff, 0, 35},         {t.svf_cutoff, 60, 1122},      {t.svf_cutoff, 69, 1886},
      {t.svf_cutoff, 96, 8949},      {t.svf_cutoff, 108, 17730},    {t.svf_cutoff, 115, 25078},
      {t.svf_cutoff, 256, 25078},    {t.svf_damping, 0, 65534},     {t.svf_damping, 1, 49166},
      {t.svf_damping, 16, 32798},    {t.svf_damping, 128, 10480},   {t.svf_damping, 255, 127},
      {t.svf_damping, 256, 63},      {t.envelope_shape, 0, 0},      {t.envelope_shape, 1, 1035},
      {t.envelope_shape, 128, 57740}, {t.envelope_shape, 255, 65535}, {t.envelope_shape, 256, 65535},
  };
  for (const U16Case& c : u16_cases) EXPECT_EQ(c.table[c.index], c.value) << c.index;

  EXPECT_EQ(t.envelope_increments[0], 178956970u);
  EXPECT_EQ(t.envelope_increments[128], 223936u);
  EXPECT_EQ(t.envelope_increments[256], 11184u);
  // oscillator_increments spans one octave in 96 steps. Entry 96 is twice entry 0, and every entry
  // lies within one unit of the exp2 curve.
  for (int i = 0; i < 97; ++i) {
    EXPECT_NEAR(static_cast<double>(t.oscillator_increments[i]), 594570139.0 * std::exp2(i / 96.0), 1.0);
  }
  struct I16Case {
    const int16_t* table;
    int index;
    int value;
  };
  const I16Case i16_cases[] = {
      {t.sine, 0, 0},     {t.sine, 256, 32767},  {t.sine, 768, -32767}, {t.sine, 1024, 0},
      {t.sine, 128, 23169},  // 32767 * sin(pi / 4) = 23169.8, truncated
      {t.overdrive_curve, 0, -32767},    {t.overdrive_curve, 448, -18174},
      {t.overdrive_curve, 512, 0},       {t.overdrive_curve, 576, 18174},
      {t.overdrive_curve, 1024, 32767},
  };
  for (const I16Case& c : i16_cases) EXPECT_EQ(c.table[c.index], c.value) << c.index;
  // Entries 1..1023 track 32767 * tanh(5x) for x from -1 to 1, within 3. The endpoints are checked
  // exactly above.
  for (int i = 1; i < 1024; ++i) {
    EXPECT_NEAR(t.overdrive_curve[i], 32767.0 * std::tanh(5.0 * (i - 512) / 512.0), 3.0) << i;
  }
}

TEST(PeaksTables, ReadersInterpolateBetweenEntries) {
  const PeaksTables& t = GetPeaksTables();
  // Half-way between notes 69 and 70 of the cut-off table.
  EXPECT_EQ(PeaksReadSvfTable(t.svf_cutoff, 69 * 128), 1886);
  // The argument is in 1/128 of an entry, so +64 is half way. 64 * 512 = 32768, and >> 16 then
  // keeps half the difference between entries 69 and 70.
  EXPECT_EQ(PeaksReadSvfTable(t.svf_cutoff, 69 * 128 + 64),
            1886 + (((t.svf_cutoff[70] - 1886) * 64 * 512) >> 16));
  EXPECT_EQ(PeaksEnvelopeShapeAt(0), 0);
  // The full 32-bit range of the argument reaches the table's last value.
  EXPECT_EQ(PeaksEnvelopeShapeAt(0xFFFFFFFFu), 65535);
  EXPECT_EQ(PeaksEnvelopeIncrementAt(0), 178956970u);
  // 128 << 8 lands exactly on entry 128, so there is no fraction to interpolate.
  EXPECT_EQ(PeaksEnvelopeIncrementAt(128 << 8), 223936u);
  // 1 << 30 is a quarter of the 32-bit phase, which is the sine's peak.
  EXPECT_EQ(PeaksSineAt(1u << 30), 32767);
}

// Init takes a delay in samples and a decay factor. With 2048 each output is half the last. With a
// delay of 48 the strike comes out on the 49th call, and Counting stays true until then.
TEST(PeaksExcitation, FiresAfterItsDelayAndDecays) {
  PeaksExcitation e;
  e.Init(0, 2048);  // halves every sample
  e.Trigger(-1000);
  EXPECT_EQ(e.Process(), -1000) << "a delay of 0 fires on the trigger sample";
  EXPECT_EQ(e.Process(), -500);
  EXPECT_EQ(e.Process(), -250);

  e.Init(48, 4096);
  e.Trigger(300);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(e.Process(), 0);
    EXPECT_TRUE(e.Counting());
  }
  EXPECT_EQ(e.Process(), 300);
  EXPECT_FALSE(e.Counting());
}

// Strikes of 491520 every 49 samples with a decay of 4095 pile up faster than they fade. The
// running value must grow past 2^24 and never turn negative on any sample.
TEST(PeaksExcitation, StrikesStackedFasterThanTheyDecaySaturate) {
  PeaksExcitation e;
  e.Init(0, 4095);
  int32_t last = 0;
  for (int i = 0; i < 20000; ++i) {
    if (i % 49 == 0) e.Trigger(491520);
    last = e.Process();
    ASSERT_GE(last, 0) << i;
  }
  EXPECT_GT(last, 1 << 24);
}

// Renders a drum for n samples with a rising edge at the listed samples.
template <typename Drum>
std::vector<int16_t> Strike(Drum& drum, int n, std::vector<int> edges,
                            uint8_t other_flags = 0) {
  // Flag 3 marks a rising edge. other_flags fills every other sample, so 1 holds the gate high
  // throughout and 4 repeats a falling edge throughout.
  std::vector<uint8_t> flags(static_cast<size_t>(n), other_flags);
  for (int e : edges) flags[static_cast<size_t>(e)] = 3;
  std::vector<int16_t> out(static_cast<size_t>(n));
  // Calls Process in pieces of 24 samples, as the engine's blocks do, with a shorter last piece
  // when n is not a multiple of 24.
  for (int at = 0; at < n; at += 24) {
    drum.Process(flags.data() + at, out.data() + at, std::min(24, n - at));
  }
  return out;
}

// Largest absolute sample over [from, min(to, size)); an empty range gives 0.
int PeakOf(const std::vector<int16_t>& x, size_t from = 0, size_t to = SIZE_MAX) {
  int peak = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) peak = std::max(peak, std::abs(x[i]));
  return peak;
}

// The drum is taken by value and Init is called, so each call starts fresh. The three renders then
// share that one drum, so the strike follows 4800 samples of held gate and 4800 of falling-edge
// flags. It must pass 3000 in its first 100 ms at 48 kHz, and after 4 s its last 4800 samples may
// differ by at most 1.
template <typename Drum>
void ExpectStrikeDecaysAndLevelsDoNothing(Drum drum, const char* name) {
  drum.Init();
  // Gate levels and falling edges alone never sound.
  EXPECT_EQ(PeakOf(Strike(drum, 4800, {}, 1)), 0) << name;
  EXPECT_EQ(PeakOf(Strike(drum, 4800, {}, 4)), 0) << name;
  const std::vector<int16_t> out = Strike(drum, 4 * 48000, {0});
  EXPECT_GT(PeakOf(out, 0, 4800), 3000) << name;
  // Silence at the end: the fixed-point filters may hold a tiny constant
  // offset, but nothing moves.
  const auto [low, high] = std::minmax_element(out.end() - 4800, out.end());
  EXPECT_LE(*high - *low, 1) << name << " decays to silence";
  EXPECT_LT(std::abs(*high), 100) << name;
}

TEST(PeaksDrums, EachDrumSoundsOnlyOnARisingEdgeThenDecaysToSilence) {
  ExpectStrikeDecaysAndLevelsDoNothing(PeaksBassDrum{}, "kick");
  ExpectStrikeDecaysAndLevelsDoNothing(PeaksSnareDrum{}, "snare");
  ExpectStrikeDecaysAndLevelsDoNothing(PeaksMetalHat{}, "hat");
  PeaksFmDrum fm;
  // 6297 is what the engine maps FM TUNE 0.35 to: 3072 + ((9 * 22937) >> 6).
  fm.frequency = 6297;
  fm.amplitude_decay = 32767;
  // 24575 is the engine's FM decay for its DECAY knob at 1: (65535 >> 2) + 8192.
  fm.fm_decay = 24575;
  fm.fm_amount = 6144;
  ExpectStrikeDecaysAndLevelsDoNothing(fm, "fm");
}

TEST(PeaksDrums, KickStartsSeventeenSemitonesHighForFourMilliseconds) {
  PeaksBassDrum kick;
  kick.Init();
  Strike(kick, 100, {0});
  // 2176 is 17 * 128, seventeen semitones in 1/128-semitone steps. After 100 samples the strike's
  // raised pitch still holds.
  EXPECT_EQ(kick.resonator.frequency, 3968 + 2176);
  Strike(kick, 100, {});
  // After 200 samples in all, past the 192 samples of 4 ms at 48 kHz, the pitch is back at its
  // base.
  EXPECT_EQ(kick.resonator.frequency, 3968);
}

TEST(PeaksDrums, FmDrumNeverStruckIsSilent) {
  PeaksFmDrum fm;
  fm.Init();
  fm.frequency = 6297;
  fm.noise = 20000;
  fm.amplitude_decay = 32767;
  // There is no rising edge, so the noise setting alone must not sound.
  EXPECT_EQ(PeakOf(Strike(fm, 4800, {})), 0);
}

TEST(PeaksDrums, FmDrumOverdriveAndNoiseChangeTheSound) {
  // Each render builds a fresh drum. 40955 and 65532 are the largest noise and overdrive the
  // engine's FM NOISE knob gives, at 1 and at 0 respectively.
  auto render = [](uint16_t noise, uint16_t overdrive) {
    PeaksFmDrum fm;
    fm.Init();
    fm.frequency = 6297;
    fm.amplitude_decay = 32767;
    fm.fm_decay = 24575;
    fm.noise = noise;
    fm.overdrive = overdrive;
    return Strike(fm, 4800, {0});
  };
  const std::vector<int16_t> clean = render(0, 0);
  const std::vector<int16_t> driven = render(0, 65532);
  const std::vector<int16_t> noisy = render(40955, 0);
  EXPECT_NE(clean, driven);
  EXPECT_NE(clean, noisy);
  // Overdrive squares the sine off: louder on average at the same peak.
  auto mean_abs = [](const std::vector<int16_t>& x) {
    double s = 0;
    for (int16_t v : x) s += std::abs(v);
    return s / static_cast<double>(x.size());
  };
  // Compares mean absolute level over all 4800 samples of each render.
  EXPECT_GT(mean_abs(driven), 1.2 * mean_abs(clean));
}

}  // namespace
}  // namespace fent
