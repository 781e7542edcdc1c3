/*
 * Unit checks for the plaits support code: the bump allocator's offsets, alignment and refusals,
 * the hysteresis quantizer's clamping, the chord bank's selection, ratios, thirds and inversion
 * voicing, and note-to-frequency scaling. Each chord test builds a bank over a fresh aligned
 * buffer and calls Init, Reset and then SetChord before reading it. Several cases feed NaN,
 * infinities or out-of-range values and expect clamped, finite results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/engines/Engine.h"
#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsChordBank.h"
#include "modules/plaits/dsp/PlaitsHysteresisQuantizer.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"

namespace fent::plaits {
namespace {

// Matches the engine's alignas(16) buffer, so offsets measured from bytes equal the offsets the
// models get.
struct alignas(16) Memory {
  uint8_t bytes[kPlaitsSharedBufferSize] = {};
};

TEST(PlaitsBufferAllocator, RequestsFollowEachOtherAndRefusalsChangeNothing) {
  Memory memory;
  PlaitsBufferAllocator allocator(memory.bytes, sizeof(memory.bytes));
  // 44 floats take 176 bytes, 11 int32 take 44 more (ending at 220), and 4 floats take 16 more,
  // ending at 236. Whole words never need padding.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(allocator.Allocate<float>(44)), memory.bytes);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(allocator.Allocate<int32_t>(11)), memory.bytes + 176);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(allocator.Allocate<float>(4)), memory.bytes + 220);
  EXPECT_EQ(allocator.free(), kPlaitsSharedBufferSize - 236);

  uint8_t* const next = allocator.next();
  // A request for the whole buffer is larger than what is left.
  EXPECT_EQ(allocator.Allocate<float>(kPlaitsSharedBufferSize / 4), nullptr);
  EXPECT_EQ(allocator.Allocate<uint8_t>(SIZE_MAX), nullptr);
  // next is at 236, so a double needs 4 bytes of pad. SIZE_MAX/4 doubles exceeds (SIZE_MAX - 4)/8,
  // so the overflow check refuses the request before any size is multiplied.
  EXPECT_EQ(allocator.Allocate<double>(SIZE_MAX / 4), nullptr);
  EXPECT_EQ(allocator.next(), next);
  EXPECT_EQ(allocator.free(), kPlaitsSharedBufferSize - 236);

  // The rest can be taken exactly; then nothing more.
  EXPECT_NE(allocator.Allocate<uint8_t>(allocator.free()), nullptr);
  EXPECT_EQ(allocator.Allocate<uint8_t>(1), nullptr);

  allocator.Rewind();
  EXPECT_EQ(allocator.next(), memory.bytes);
  EXPECT_EQ(allocator.free(), kPlaitsSharedBufferSize);
}

TEST(PlaitsBufferAllocator, KeepsEachArrayAlignedForItsType) {
  Memory memory;
  PlaitsBufferAllocator allocator(memory.bytes, sizeof(memory.bytes));
  // Three int16 end at 6. The float needs 2 bytes of pad to reach 8, and the double then starts at
  // 16, already a multiple of 8.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(allocator.Allocate<int16_t>(3)), memory.bytes);
  float* f = allocator.Allocate<float>(2);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(f), memory.bytes + 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(allocator.Allocate<double>(1)) % alignof(double), 0u);
}

TEST(PlaitsHysteresisQuantizer, IntegerInputsGiveThemselvesClamped) {
  PlaitsHysteresisQuantizer q;
  // Inputs are expected back as themselves, clamped to 0..23.
  q.Init(24, 0.05f, 23.0f, 0.0f);
  for (int base : {-3, 0, 1, 7, 12, 23, 30}) {
    const int expected = base < 0 ? 0 : (base > 23 ? 23 : base);
    EXPECT_EQ(q.Process(base, 0.0f), expected) << base;
  }
  // Up from 23 and back down, every step.
  for (int base = 23; base >= 0; --base) EXPECT_EQ(q.Process(base, 0.0f), base);
  // A NaN second input must not move the result off the base.
  EXPECT_EQ(q.Process(0, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(q.Process(0, 1e30f), 23);
  EXPECT_EQ(q.Process(0, -1e30f), 0);
}

TEST(PlaitsChordBank, SelectorHasHysteresisAroundTheBoundaries) {
  Memory memory;
  PlaitsBufferAllocator allocator(memory.bytes, sizeof(memory.bytes));
  PlaitsChordBank bank;
  bank.Init(&allocator);
  bank.Reset();
  // v = 11.22 * harmonics - 0.5; harmonics for a given v:
  auto at = [](float v) { return (v + 0.5f) / 11.22f; };

  bank.SetChord(0.0f);
  EXPECT_EQ(bank.chord_index(), 0);
  // v = 11.22 - 0.5 = 10.72 is held to the last of the 11 chords.
  bank.SetChord(1.0f);
  EXPECT_EQ(bank.chord_index(), 10);

  bank.SetChord(at(3.0f));
  EXPECT_EQ(bank.chord_index(), 3);
  // Going up, the switch from 3 to 4 happens between 3.55 and 3.6; going down, it happens between
  // 3.45 and 3.4. That gap keeps the chord from flickering at the boundary.
  bank.SetChord(at(3.55f));
  EXPECT_EQ(bank.chord_index(), 3);  // past the midpoint, still 3
  bank.SetChord(at(3.6f));
  EXPECT_EQ(bank.chord_index(), 4);
  bank.SetChord(at(3.45f));
  EXPECT_EQ(bank.chord_index(), 4);  // below the midpoint, still 4
  bank.SetChord(at(3.4f));
  EXPECT_EQ(bank.chord_index(), 3);
}

TEST(PlaitsChordBank, RatiosAndSorting) {
  Memory memory;
  PlaitsBufferAllocator allocator(memory.bytes, sizeof(memory.bytes));
  PlaitsChordBank bank;
  bank.Init(&allocator);
  bank.Reset();
  bank.SetChord(0.0f);
  EXPECT_EQ(bank.ratio(0), 1.0f);
  // These offsets are the detuned octave and unison of chord 0. They are read in 1/256-semitone
  // steps, so the ratios come out slightly off the nominal values.
  EXPECT_NEAR(bank.ratio(1), 1.000451f, 1e-6f);  // 0.01 st read as 2/256 st
  EXPECT_NEAR(bank.ratio(2), 1.998647f, 1e-5f);  // 11 + 253/256 st
  EXPECT_EQ(bank.ratio(3), 2.0f);
  EXPECT_EQ(bank.note_count(), 1);

  // Chord 6 (0, 3, 10, 17): 17 folds to 5.
  bank.SetChord(6.5f / 11.22f);
  ASSERT_EQ(bank.chord_index(), 6);
  bank.Sort();
  const float expected[4] = {0.0f, 3.0f, 5.0f, 10.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(bank.sorted_ratio(i), SemitonesToRatio(expected[i]), 1e-6f) << i;
  }
  EXPECT_EQ(bank.note_count(), 4);
}

// The chords sound as they are named: the four minor chords carry a minor
// third above the root and no major third, the four major ones (6/9, major
// 9, major 7, major) the reverse, and the open chords (octave, fifth, sus4)
// neither.
TEST(PlaitsChordBank, MinorChordsHaveAMinorThirdAndMajorChordsAMajorThird) {
  Memory memory;
  PlaitsBufferAllocator allocator(memory.bytes, sizeof(memory.bytes));
  PlaitsChordBank bank;
  bank.Init(&allocator);
  bank.Reset();
  enum Third { kNone, kMinor, kMajor };
  const Third thirds[PlaitsChordBank::kChordCount] = {kNone,  kNone,  kNone,  kMinor, kMinor, kMinor,
                                                      kMinor, kMajor, kMajor, kMajor, kMajor};
  for (int chord = 0; chord < PlaitsChordBank::kChordCount; ++chord) {
    bank.SetChord((static_cast<float>(chord) + 0.5f) / 11.22f);
    ASSERT_EQ(bank.chord_index(), chord);
    bool minor = false, major = false;
    for (int i = 0; i < PlaitsChordBank::kNotesPerChord; ++i) {
      // Any octave of the third counts (minor 11 has its third an octave up).
      float semitones = 12.0f * std::log2(bank.ratio(i));
      // The +1e-3 makes an interval just under an octave fold to near 0 instead of near 12: chord
      // 0's 11.988 semitones becomes -0.012.
      semitones -= 12.0f * std::floor(semitones / 12.0f + 1e-3f);
      minor = minor || std::fabs(semitones - 3.0f) < 0.05f;
      major = major || std::fabs(semitones - 4.0f) < 0.05f;
    }
    EXPECT_EQ(minor, thirds[chord] == kMinor) << "chord " << chord;
    EXPECT_EQ(major, thirds[chord] == kMajor) << "chord " << chord;
  }
}

// ratios and amplitudes are the five voices ComputeInversion is expected to fill, and mask is the
// integer it should return.
struct InversionCase {
  float inversion;
  float ratios[5];      // in units of the chord's own ratios
  float amplitudes[5];
  int mask;
};

TEST(PlaitsChordBank, InversionSpreadsTheChordOverFiveVoices) {
  Memory memory;
  PlaitsBufferAllocator allocator(memory.bytes, sizeof(memory.bytes));
  PlaitsChordBank bank;
  bank.Init(&allocator);
  bank.Reset();
  bank.SetChord(9.0f / 11.22f);  // chord 8: 0, 4, 11, 14
  ASSERT_EQ(bank.chord_index(), 8);
  const float r[4] = {bank.ratio(0), bank.ratio(1), bank.ratio(2), bank.ratio(3)};
  // The amplitude split expected at inversion 0.051: 0.051*20 - 1 = 0.02.
  const float phi = 0.051f * 20.0f - 1.0f;
  const InversionCase cases[] = {
      {0.0f,
       {r[0] * 0.25f, r[1] * 0.25f, r[2] * 0.25f, r[3] * 0.25f, r[0] * 0.5f},
       {0.25f, 0.25f, 0.25f, 0.25f, 0.0f},
       17},
      {0.051f,
       {r[1] * 0.5f, r[1] * 0.25f, r[2] * 0.25f, r[3] * 0.25f, r[0] * 0.5f},
       {0.25f * phi, 0.25f * (1.0f - phi), 0.25f, 0.25f, 0.25f},
       16},
      {1.0f,
       {r[0] * 8.0f, r[1] * 8.0f, r[2] * 8.0f, r[3] * 8.0f, r[0] * 16.0f},
       {0.25f, 0.25f, 0.25f, 0.25f, 0.0f},
       17},
      // Held to 0..1.
      {-0.5f,
       {r[0] * 0.25f, r[1] * 0.25f, r[2] * 0.25f, r[3] * 0.25f, r[0] * 0.5f},
       {0.25f, 0.25f, 0.25f, 0.25f, 0.0f},
       17},
      {std::numeric_limits<float>::quiet_NaN(),
       {r[0] * 0.25f, r[1] * 0.25f, r[2] * 0.25f, r[3] * 0.25f, r[0] * 0.5f},
       {0.25f, 0.25f, 0.25f, 0.25f, 0.0f},
       17},
      {7.0f,
       {r[0] * 8.0f, r[1] * 8.0f, r[2] * 8.0f, r[3] * 8.0f, r[0] * 16.0f},
       {0.25f, 0.25f, 0.25f, 0.25f, 0.0f},
       17},
  };
  for (const InversionCase& c : cases) {
    // Filling with -1 shows that ComputeInversion writes every one of the five slots.
    float ratios[5] = {-1, -1, -1, -1, -1};
    float amplitudes[5] = {-1, -1, -1, -1, -1};
    const int mask = bank.ComputeInversion(c.inversion, ratios, amplitudes);
    EXPECT_EQ(mask, c.mask) << c.inversion;
    for (int v = 0; v < 5; ++v) {
      EXPECT_NEAR(ratios[v], c.ratios[v], 1e-5f) << c.inversion << " voice " << v;
      EXPECT_NEAR(amplitudes[v], c.amplitudes[v], 1e-5f) << c.inversion << " voice " << v;
    }
  }
}

TEST(PlaitsChordBank, ShortMemoryLeavesTheBankSafeAndSilent) {
  // Too small for the bank's buffers. The bank must still run every call and stay silent.
  uint8_t small[64];
  PlaitsBufferAllocator allocator(small, sizeof(small));
  PlaitsChordBank bank;
  bank.Init(&allocator);
  bank.Reset();
  bank.SetChord(0.5f);
  bank.Sort();
  float ratios[5], amplitudes[5];
  bank.ComputeInversion(0.3f, ratios, amplitudes);
  for (float a : amplitudes) EXPECT_EQ(a, 0.0f);
}

TEST(PlaitsNoteToFrequency, A4IsFourFortyAtTheDesignRate) {
  // Frequencies are per sample, so multiplying by the design rate gives Hz. Twelve notes up must
  // be exactly double.
  EXPECT_NEAR(PlaitsNoteToFrequency(69.0f) * kPlaitsSampleRate, 440.0f, 0.01f);
  EXPECT_NEAR(PlaitsNoteToFrequency(81.0f) / PlaitsNoteToFrequency(69.0f), 2.0f, 1e-6f);
  // Held to the table range at both ends.
  EXPECT_EQ(PlaitsNoteToFrequency(-500.0f), PlaitsNoteToFrequency(-119.0f));
  EXPECT_EQ(PlaitsNoteToFrequency(500.0f), PlaitsNoteToFrequency(136.0f));
  EXPECT_TRUE(std::isfinite(PlaitsNoteToFrequency(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace fent::plaits
