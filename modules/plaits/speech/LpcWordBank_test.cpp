/*
 * Checks the word-bank decoder against streams written with LpcWordWriter, along with controller
 * behaviour that depends on which bank is loaded. BankRig owns the stream bytes, a heap buffer of
 * the plaits shared-buffer size and the allocator over it. Each test therefore decodes into a
 * fresh store. The last test decodes the built-in banks and checks their word counts and word
 * lengths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/engines/Engine.h"
#include "modules/plaits/speech/LpcSpeechController.h"
#include "modules/plaits/speech/LpcWordBank.h"
#include "modules/plaits/speech/LpcWordBanks.h"
#include "modules/plaits/speech/LpcWordWriter.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

// A voiced frame from its ten coefficient codes.
void Voiced(LpcWordWriter& w, int energy, int pitch, std::vector<int> k) {
  // Repeat is false, so all ten codes are written: 50 bits per voiced frame.
  w.Frame(energy, false, pitch, k.data());
}

struct BankRig {
  explicit BankRig(std::vector<std::vector<uint8_t>> data) : banks_data(std::move(data)) {
    // banks points into banks_data's buffers, so banks_data must not change after this loop.
    for (const auto& b : banks_data) banks.push_back({b.data(), b.size()});
    allocator.Init(memory->bytes, sizeof(memory->bytes));
    // Init takes both the frame store and the word-start table from this rig's own buffer.
    bank.Init(banks.data(), static_cast<int>(banks.size()), &allocator);
  }
  struct alignas(16) Memory {
    uint8_t bytes[kPlaitsSharedBufferSize];
  };
  std::vector<std::vector<uint8_t>> banks_data;
  std::vector<LpcWordBankData> banks;
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  PlaitsBufferAllocator allocator;
  LpcWordBank bank;
};

TEST(LpcWordBank, DecodesVoicedRepeatedUnvoicedAndSilentFrames) {
  LpcWordWriter w;
  Voiced(w, 14, 20, {3, 28, 5, 9, 1, 2, 3, 4, 5, 6});
  w.Frame(9, true, 40, nullptr);  // repeat: new energy and pitch, the same coefficients
  const int unvoiced[4] = {31, 0, 15, 0};
  w.Frame(7, false, 0, unvoiced);  // K1..K4 only
  w.Silence();
  w.EndWord();
  Voiced(w, 1, 63, {0, 31, 0, 15, 15, 15, 15, 7, 7, 7});  // a second word
  w.EndWord();

  // The fields as laid out by hand: energy 14 (1110) and repeat 0 fill the
  // first byte from its lowest bit.
  EXPECT_EQ(w.bytes()[0] & 0x1F, 0x07);

  BankRig rig({w.bytes()});
  ASSERT_TRUE(rig.bank.LoadBank(0));
  // The first word has four frames (voiced, repeat, unvoiced, silence) before its end code, and
  // the second word has one. That gives word starts 0 and 4, and an end entry of 5.
  ASSERT_EQ(rig.bank.word_count(), 2);
  ASSERT_EQ(rig.bank.frame_count(), 5);
  EXPECT_EQ(rig.bank.word_start(0), 0);
  EXPECT_EQ(rig.bank.word_start(1), 4);
  EXPECT_EQ(rig.bank.word_start(2), 5);

  const LpcFrame* f = rig.bank.frames();
  struct Case {
    int frame;
    int energy, pitch, k1, k2, k3, k5, k10;
  };
  // The expected numbers are table entries for the written codes. Frames 1 to 3 show which fields
  // ParseWord carries over from the frame before.
  const Case cases[] = {
      {0, 161, 35, -31680, 29632, -43, -70, 59},
      {1, 32, 69, -31680, 29632, -43, -70, 59},  // coefficients repeated
      {2, 15, 0, 27968, -20992, 92, -70, 59},    // K5..K10 carried over
      {3, 0, 0, 27968, -20992, 92, -70, 59},     // silence carries everything
      {4, 2, 160, -32064, 32384, -110, 92, 77},   // a new word starts from zeros
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f[c.frame].energy, c.energy) << c.frame;
    EXPECT_EQ(f[c.frame].pitch, c.pitch) << c.frame;
    EXPECT_EQ(f[c.frame].k1, c.k1) << c.frame;
    EXPECT_EQ(f[c.frame].k2, c.k2) << c.frame;
    EXPECT_EQ(f[c.frame].k[0], c.k3) << c.frame;
    EXPECT_EQ(f[c.frame].k[2], c.k5) << c.frame;
    EXPECT_EQ(f[c.frame].k[7], c.k10) << c.frame;
  }
}

TEST(LpcWordBank, CutStreamsAndGarbageStayInBounds) {
  LpcWordWriter w;
  Voiced(w, 14, 20, {3, 28, 5, 9, 1, 2, 3, 4, 5, 6});
  Voiced(w, 14, 20, {3, 28, 5, 9, 1, 2, 3, 4, 5, 6});
  // Each voiced frame is 50 bits, so two need 13 bytes. Dropping 2 leaves 88 bits: enough for the
  // first frame but not the second.
  std::vector<uint8_t> cut(w.bytes().begin(), w.bytes().end() - 2);  // no end code
  std::vector<uint8_t> garbage(5000);
  // Pseudo-random bytes make arbitrary field values; only the limits are checked.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  // Bank 2 holds no bytes, and bank 3 does not exist.
  BankRig rig({cut, garbage, {}});
  ASSERT_TRUE(rig.bank.LoadBank(0));
  EXPECT_EQ(rig.bank.frame_count(), 1);  // the frame cut short is dropped
  ASSERT_TRUE(rig.bank.LoadBank(1));
  EXPECT_LE(rig.bank.frame_count(), LpcWordBank::kMaxFrames);
  EXPECT_LE(rig.bank.word_count(), LpcWordBank::kMaxWords);
  ASSERT_TRUE(rig.bank.LoadBank(2));
  // With size 0, LoadBank's loop never runs and only the end entry is written.
  EXPECT_EQ(rig.bank.frame_count(), 0);
  EXPECT_EQ(rig.bank.word_count(), 0);
  EXPECT_FALSE(rig.bank.LoadBank(3));
}

TEST(LpcSpeechController, ScanningABankWithoutFramesIsSilent) {
  // One bank with no bytes, so bank 0 loads with no frames and no words.
  BankRig rig(std::vector<std::vector<uint8_t>>(1));
  LpcSpeechController controller;
  controller.Init(&rig.bank);
  float e[24], s[24];
  std::vector<float> out;
  for (int i = 0; i < 200; ++i) {
    // The trigger comes on the fourth block, with MORPH at 0.7.
    controller.Render(false, i == 3, 0, e, s, 24, 0.005f, 0.0f, 0.0f, 0.7f, 0.5f, 1.0f);
    out.insert(out.end(), s, s + 24);
  }
  // The output must be exactly zero whether or not the trigger found a word.
  EXPECT_EQ(harness::Peak(out), 0.0f);
}

TEST(LpcSpeechController, ConsonantsOfTheVowelModeStayInTheTable) {
  // Formant shift 0.375 picks the last consonant, whose frame pair would
  // reach one past the table's end.
  BankRig rig(std::vector<std::vector<uint8_t>>(1));
  LpcSpeechController controller;
  controller.Init(&rig.bank);
  float e[24], s[24];
  std::vector<float> out;
  for (int i = 0; i < 400; ++i) {
    // The trigger fires only on the first block, with the vowels as the frame source.
    controller.Render(false, i == 0, LpcSpeechController::kVowelBank, e, s, 24, 0.0f, 0.0f,
                      0.0f, 0.0f, 0.375f, 1.0f);
    if (i == 0) {
      // Frame 14 is loaded and the consonant ends there.
      EXPECT_EQ(controller.playing_frame(), -1);
      EXPECT_GT(controller.samples_left(), 1000u);
    }
    // Checked on every block, not only right after the trigger.
    EXPECT_LE(controller.playing_frame(), kLpcPhonemeFrameCount);
    out.insert(out.end(), s, s + 24);
  }
  EXPECT_TRUE(harness::AllFinite(out));
}

TEST(LpcSpeechController, ChangingTheFrameSourceStopsTheWord) {
  LpcWordWriter w;
  // Forty identical voiced frames give the word many frames to advance through.
  for (int i = 0; i < 40; ++i) Voiced(w, 12, 30, {10, 20, 5, 9, 1, 2, 3, 4, 5, 6});
  w.EndWord();
  // Both banks hold the same bytes, so when the source changes below only the bank index differs.
  BankRig rig({w.bytes(), w.bytes()});
  LpcSpeechController controller;
  controller.Init(&rig.bank);
  float e[24], s[24];
  controller.Render(false, true, 0, e, s, 24, 0.005f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f);
  // 100 more blocks of 24 samples: 2400 samples past the trigger.
  for (int i = 0; i < 100; ++i) {
    controller.Render(false, false, 0, e, s, 24, 0.005f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f);
  }
  EXPECT_GT(controller.playing_frame(), 0);
  // To the vowels: the word's position means nothing there.
  controller.Render(false, false, LpcSpeechController::kVowelBank, e, s, 24, 0.005f, 0.0f,
                    0.0f, 0.0f, 0.5f, 1.0f);
  EXPECT_EQ(controller.playing_frame(), -1);
  EXPECT_EQ(controller.samples_left(), 0u);
  // And to another bank.
  controller.Render(false, true, 0, e, s, 24, 0.005f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f);
  controller.Render(false, false, 1, e, s, 24, 0.005f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f);
  EXPECT_EQ(controller.playing_frame(), -1);
}

TEST(LpcSpeechController, FrameLengthFollowsTimbreOutsideTheMiddleAndSpeed) {
  struct Case {
    float shift;
    float speed;
    uint64_t samples;  // per frame
  };
  // samples_left after the first 24-sample block, plus those 24 samples, gives the frame length.
  // Between TIMBRE 0.4 and 0.6 it stays at 1200. At 0 it is 1200 × 2^1.5 ≈ 3394, at 1 it is 1200 /
  // 2^1.5 ≈ 424, and speed 0.5 halves it.
  const Case cases[] = {
      {0.5f, 0.0f, 1200}, {0.4f, 0.0f, 1200}, {0.6f, 0.0f, 1200},
      {0.0f, 0.0f, 3394},  // 2^1.5 longer
      {1.0f, 0.0f, 424},   // 2^1.5 shorter
      {0.5f, 0.5f, 600},   // twice as fast
  };
  for (const Case& c : cases) {
    BankRig rig(std::vector<std::vector<uint8_t>>(1));
    LpcSpeechController controller;
    controller.Init(&rig.bank);
    float e[24], s[24];
    controller.Render(false, true, LpcSpeechController::kVowelBank, e, s, 24, 0.005f, 0.0f,
                      c.speed, 0.0f, c.shift, 1.0f);
    // A tolerance of one sample covers the rounding of the frame length.
    EXPECT_NEAR(static_cast<double>(controller.samples_left() + 24), c.samples, 1.0) << c.shift;
  }
}

TEST(LpcWordBanks, FiveBanksOfSevenElevenTwentySixTwentySixAndTwentyTwoWords) {
  const int words[kLpcWordBankCount] = {7, 11, 26, 26, 22};
  // This rig has no banks and only supplies the allocator. After Rewind, the second LpcWordBank
  // below takes its stores from the same buffer.
  BankRig rig(std::vector<std::vector<uint8_t>>{});
  rig.allocator.Rewind();
  LpcWordBank bank;
  bank.Init(kLpcWordBanks, kLpcWordBankCount, &rig.allocator);
  for (int b = 0; b < kLpcWordBankCount; ++b) {
    ASSERT_TRUE(bank.LoadBank(b));
    EXPECT_EQ(bank.word_count(), words[b]) << b;
    // Staying below the cap shows that ParseWord's store limit discarded no frame.
    EXPECT_LT(bank.frame_count(), LpcWordBank::kMaxFrames) << b;
    for (int w = 0; w < bank.word_count(); ++w) {
      // Every word has more than four frames, which also shows the word starts keep increasing.
      EXPECT_GT(bank.word_start(w + 1) - bank.word_start(w), 4) << b << " " << w;
    }
  }
}

}  // namespace
}  // namespace fent::plaits
