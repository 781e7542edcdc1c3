/*
 * Tests the sign correlator on hand-built bit streams, where the winning candidate and score can
 * be worked out by hand. Tests the stretch player on a recorded sine, checking pitch slewing,
 * window resizing and mono output over many blocks.
 */
#include "core/fx/clouds/CloudsStretchPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/fx/clouds/SignCorrelator.h"
#include "tests/support/StepUntil.h"

namespace fent {
namespace {

// A search scores one candidate a step, as many as its size: far fewer than
// this.
constexpr int kSearchBound = 1 << 16;

::testing::AssertionResult SearchToTheEnd(SignCorrelator& c) {
  // The assertion fails if the search is not done within kSearchBound steps.
  return testing::StepUntil("the search to finish", kSearchBound, [&] { return c.done(); },
                            [&] { c.ScoreNextOffset(); });
}

TEST(SignCorrelator, IdenticalStreamsPickCandidateZero) {
  // A periodic pattern: candidate 32 matches as well as candidate 0, but a
  // tie never replaces the earlier winner.
  uint32_t source[SignCorrelator::kSourceWords] = {};
  uint32_t destination[SignCorrelator::kDestinationWords] = {};
  // Eight source words are compared against sixteen destination words of the same pattern, so
  // every bit of candidate 0 matches, for a score of 8 * 32.
  for (int i = 0; i < 8; ++i) source[i] = 0x9A3C5F01u;
  for (int i = 0; i < 16; ++i) destination[i] = 0x9A3C5F01u;
  SignCorrelator c;
  c.Init(source, destination);
  c.StartSearch(8 * 32, 1000, 65536);
  ASSERT_TRUE(SearchToTheEnd(c));
  EXPECT_EQ(c.best_candidate(), 0);
  EXPECT_EQ(c.best_score(), 8u * 32u);
}

TEST(SignCorrelator, FindsAShiftedCopy) {
  uint32_t source[SignCorrelator::kSourceWords] = {};
  uint32_t destination[SignCorrelator::kDestinationWords] = {};
  uint32_t x = 12345;
  for (int i = 0; i < 9; ++i) {
    // A fixed linear congruential sequence fills nine words, so the shifted copy of word 3 can
    // draw bits from word 4.
    x = x * 1664525u + 1013904223u;
    destination[i] = x;
  }
  // source = destination shifted left by 13 bits.
  for (int i = 0; i < 4; ++i) source[i] = (destination[i] << 13) | (destination[i + 1] >> 19);
  SignCorrelator c;
  c.Init(source, destination);
  c.StartSearch(4 * 32, 0, 65536);
  ASSERT_TRUE(SearchToTheEnd(c));
  // Shifting left by 13 means destination bit 13 + j is source bit j, so candidate 13 matches all
  // 128 bits.
  EXPECT_EQ(c.best_candidate(), 13);
  EXPECT_EQ(c.best_score(), 128u);
}

TEST(SignCorrelator, ASearchShorterThanAWordScoresNothing) {
  uint32_t source[SignCorrelator::kSourceWords] = {};
  uint32_t destination[SignCorrelator::kDestinationWords] = {};
  SignCorrelator c;
  c.Init(source, destination);
  // 16 bits is less than one word: the search still takes 16 steps, but scores nothing and keeps
  // candidate 0.
  c.StartSearch(16, 0, 65536);
  int steps = 0;
  ASSERT_TRUE(testing::StepUntil("the search to finish", kSearchBound, [&] { return c.done(); }, [&] {
    c.ScoreNextOffset();
    ++steps;
  }));
  EXPECT_EQ(steps, 16);
  EXPECT_EQ(c.best_candidate(), 0);
  EXPECT_EQ(c.best_score(), 0u);
}

struct StretchFixture {
  // 65408 bytes of int16 give a ring of 32696 entries. 800 blocks of 32 write 25600 sine samples,
  // so the head ends at 25600 without wrapping.
  StretchFixture() : memory(65408) {
    correlator_words.resize(SignCorrelator::kSourceWords + SignCorrelator::kDestinationWords);
    correlator.Init(correlator_words.data(), correlator_words.data() + SignCorrelator::kSourceWords);
    b[0].Init(CloudsResolution::kInt16, memory.data(), 65408, tail);
    std::vector<float> in(32);
    for (int block = 0; block < 800; ++block) {
      for (int i = 0; i < 32; ++i) in[i] = 0.5f * std::sin(0.03f * (block * 32 + i));
      b[0].WriteInt16(in.data(), 32, 1, true);
    }
    // Mono, so only b[0] is read.
    player.Init(&correlator, 1);
  }
  // One block as the processor runs it: search, score, play.
  void Block(const CloudsParameters& p, float* out) {
    player.StartAlignmentSearch<CloudsResolution::kInt16>(b);
    const int slices = (correlator.size() >> 2) + 16;
    for (int i = 0; i < slices; ++i) correlator.ScoreNextOffset();
    player.Play<CloudsResolution::kInt16>(b, p, out, 32);
  }
  std::vector<uint8_t> memory;
  int16_t tail[256] = {};
  CloudsRecordBuffer b[2];
  std::vector<uint32_t> correlator_words;
  SignCorrelator correlator;
  CloudsStretchPlayer player;
};

TEST(CloudsStretchPlayer, PitchJumpsRampByAnOctavePerWindow) {
  StretchFixture f;
  CloudsParameters p;
  p.size = 1.0f;
  p.position = 0.5f;
  std::vector<float> out(64);
  // 200 blocks at pitch 0 let the windows settle before the jump.
  for (int n = 0; n < 200; ++n) f.Block(p, out.data());
  p.pitch = 24.0f;
  // Record the phase increment of every newly started window.
  std::vector<uint32_t> increments;
  uint32_t last[2] = {f.player.window(0).phase_increment, f.player.window(1).phase_increment};
  bool was_done[2] = {f.player.window(0).done, f.player.window(1).done};
  for (int n = 0; n < 2000 && increments.size() < 4; ++n) {
    f.Block(p, out.data());
    for (int w = 0; w < 2; ++w) {
      const CloudsStretchWindow& win = f.player.window(w);
      // A fresh window has a small phase relative to its length.
      if (win.phase < 40u * 65536u * 4u && !win.done && (win.phase_increment != last[w] || was_done[w])) {
        increments.push_back(win.phase_increment);
      }
      last[w] = win.phase_increment;
      was_done[w] = win.done;
    }
  }
  ASSERT_GE(increments.size(), 3u) << "windows started in 2000 blocks";
  EXPECT_EQ(increments[0], 65536u);       // the ratio stored before the jump
  EXPECT_EQ(increments[1], 2u * 65536u);  // +12
  EXPECT_EQ(increments[2], 4u * 65536u);  // +24
}

TEST(CloudsStretchPlayer, SizeZeroShrinksTheWindowTowardItsTarget) {
  StretchFixture f;
  CloudsParameters p;
  p.size = 0.0f;
  std::vector<float> out(64);
  // 3000 blocks leave time for many windows. Each moves 1/32 of the gap until within 64 of 128,
  // plus 4 for the multiple-of-4 rounding.
  for (int n = 0; n < 3000; ++n) f.Block(p, out.data());
  const int w = f.player.window_size();
  EXPECT_EQ(w % 4, 0);
  EXPECT_LE(std::abs(w - 128), 64 + 4);
  EXPECT_LT(w, 2048);
}

TEST(CloudsStretchPlayer, MonoPlaysTheSameSignalOnBothChannelsAndStaysBounded) {
  StretchFixture f;
  CloudsParameters p;
  p.size = 0.6f;
  p.position = 0.2f;
  p.pitch = -5.0f;
  std::vector<float> out(64);
  float peak = 0.0f;
  for (int n = 0; n < 400; ++n) {
    f.Block(p, out.data());
    for (int i = 0; i < 32; ++i) {
      // Mono adds the same value to both channels.
      ASSERT_EQ(out[2 * i], out[2 * i + 1]);
      ASSERT_TRUE(std::isfinite(out[2 * i]));
      peak = std::max(peak, std::fabs(out[2 * i]));
    }
  }
  // The sine was written at 0.5; these bounds check that sound comes out and that the overlapping
  // windows do not build up.
  EXPECT_GT(peak, 0.2f);
  EXPECT_LT(peak, 1.5f);
}

}  // namespace
}  // namespace fent
