/*
 * Checks the packed patch format three ways. Each factory patch must survive unpacking and packing
 * byte for byte. An all-0xFF patch must unpack to each field's maximum and stay the same through a
 * second round trip. Chosen bytes must land in the expected fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "modules/plaits/fm/Dx7Patch.h"
#include "modules/plaits/fm/SixOpFactoryBanks.h"

namespace fent::plaits {
namespace {

TEST(Dx7Patch, FactoryPatchesSurvivePackAndUnpack) {
  for (int b = 0; b < kSixOpFactoryBankCount; ++b) {
    for (int i = 0; i < kDx7PatchesPerBank; ++i) {
      // Patch i of a bank starts at byte 128i.
      const uint8_t* packed = kSixOpFactoryBanks[b] + i * kDx7PackedPatchSize;
      Dx7Patch patch;
      Dx7PatchUnpack(packed, &patch);
      uint8_t again[kDx7PackedPatchSize];
      Dx7PatchPack(patch, again);
      // This passes only if every factory byte is already within its field's range and below 0x80,
      // since anything else would be clamped or masked on the way back.
      EXPECT_EQ(std::memcmp(packed, again, kDx7PackedPatchSize), 0) << b << " " << i;
    }
  }
}

TEST(Dx7Patch, UnpackingMasksAndClampsEveryField) {
  // Every byte 0xFF: masked to 0x7F, then each field held to its range.
  uint8_t packed[kDx7PackedPatchSize];
  std::memset(packed, 0xFF, sizeof(packed));
  Dx7Patch p;
  Dx7PatchUnpack(packed, &p);
  struct Case {
    const char* field;
    int value;
    int expected;
  };
  const Dx7Patch::Operator& o = p.op[0];
  const Case cases[] = {
      {"rate", o.rate[2], 99},
      {"level", o.level[3], 99},
      {"break point", o.break_point, 99},
      {"left depth", o.left_depth, 99},
      {"left curve", o.left_curve, 3},
      {"right curve", o.right_curve, 3},
      {"rate scaling", o.rate_scaling, 7},
      {"detune 15 reads as 14", o.detune, 14},
      {"amplitude sensitivity", o.amp_mod_sensitivity, 3},
      {"velocity sensitivity", o.velocity_sensitivity, 7},
      {"output level", o.output_level, 99},
      {"mode", o.mode, 1},
      {"coarse", o.coarse, 31},
      {"fine", o.fine, 99},
      {"pitch envelope level", p.pitch_envelope.level[1], 99},
      {"algorithm", p.algorithm, 31},
      {"feedback", p.feedback, 7},
      {"key sync", p.reset_phase, 1},
      {"lfo speed", p.lfo.rate, 99},
      {"lfo waveform 7 reads as 5", p.lfo.waveform, 5},
      {"pitch sensitivity", p.lfo.pitch_mod_sensitivity, 7},
      {"transpose", p.transpose, 48},
      {"name", p.name[9], 0x7F},
      {"all operators on", p.active_operators, 63},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.field;

  // Packing the clamped patch and unpacking it again changes nothing.
  uint8_t again[kDx7PackedPatchSize];
  Dx7PatchPack(p, again);
  Dx7Patch q;
  Dx7PatchUnpack(again, &q);
  // Dx7Patch has only one-byte members (156 bytes, as the static_assert holds), so there is no
  // padding and memcmp compares every field.
  EXPECT_EQ(std::memcmp(&p, &q, sizeof(p)), 0);
}

TEST(Dx7Patch, FieldsComeFromTheirBytes) {
  // All other bytes are zero, so each field checked below can only come from the byte set for it.
  uint8_t packed[kDx7PackedPatchSize] = {};
  packed[17 * 5 + 0] = 12;     // operator 5 (the last stored), rate 1
  // 0x3A is 58: 58 & 7 = 2 gives rate scaling and 58 >> 3 = 7 gives detune.
  packed[17 * 5 + 12] = 0x3A;  // rate scaling 2, detune 7
  // Bit 0 sets fixed mode, and (7 >> 1) & 0x1F = 3 gives coarse.
  packed[17 * 5 + 15] = 0x07;  // fixed, coarse 3
  packed[110] = 4;             // algorithm 5
  // 0x0E is 14: 14 & 7 = 6 gives feedback and bit 3 sets key sync.
  packed[111] = 0x0E;          // feedback 6, key sync
  // 0x39 is 57: bit 0 is LFO sync, (57 >> 1) & 7 = 4 is the waveform and (57 >> 4) & 7 = 3 is the
  // sensitivity.
  packed[116] = 0x39;          // lfo sync, sine, pitch sensitivity 3
  std::memcpy(packed + 118, "BRASS  1  ", 10);
  Dx7Patch p;
  Dx7PatchUnpack(packed, &p);
  EXPECT_EQ(p.op[5].rate[0], 12);
  EXPECT_EQ(p.op[5].rate_scaling, 2);
  EXPECT_EQ(p.op[5].detune, 7);
  EXPECT_EQ(p.op[5].mode, 1);
  EXPECT_EQ(p.op[5].coarse, 3);
  // The patch keeps the algorithm zero-based, so byte value 4 is the fifth algorithm.
  EXPECT_EQ(p.algorithm, 4);
  EXPECT_EQ(p.feedback, 6);
  EXPECT_EQ(p.reset_phase, 1);
  EXPECT_EQ(p.lfo.reset_phase, 1);
  EXPECT_EQ(p.lfo.waveform, 4);
  EXPECT_EQ(p.lfo.pitch_mod_sensitivity, 3);
  EXPECT_EQ(std::string(p.name, 10), "BRASS  1  ");
}

}  // namespace
}  // namespace fent::plaits
