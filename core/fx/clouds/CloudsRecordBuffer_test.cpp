/*
 * Checks the ring's layout, wrapping, mirroring, clamping, freeze and crossfade, plus the mu-law
 * codec it stores. Each test writes known inputs and reads the raw memory or the readers back.
 */
#include "core/fx/clouds/CloudsRecordBuffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/fx/clouds/CloudsMuLaw.h"

namespace fent {
namespace {

struct Int16Ring {
  // Two bytes per entry plus the kMirror mirror entries, so Init's size comes out equal to
  // entries.
  explicit Int16Ring(int entries) : memory((entries + CloudsRecordBuffer::kMirror) * 2) {
    buffer.Init(CloudsResolution::kInt16, memory.data(), static_cast<int32_t>(memory.size()), tail);
  }
  const int16_t* samples() const { return reinterpret_cast<const int16_t*>(memory.data()); }
  std::vector<uint8_t> memory;
  int16_t tail[256] = {};
  CloudsRecordBuffer buffer;
};

TEST(CloudsRecordBuffer, WriteAcrossTheEndWrapsAndKeepsTheMirrors) {
  Int16Ring ring(100);
  ASSERT_EQ(ring.buffer.size(), 100);
  // Since 96 >= size - count, the 40 writes take the general path: four land at 96..99, then the
  // head wraps and 36 land at 0..35.
  ring.buffer.SetWriteHeadForTest(96);
  std::vector<float> in(40);
  // Input (i + 1) / 64 at scale 32768 stores exactly (i + 1) * 512.
  for (int i = 0; i < 40; ++i) in[i] = (i + 1) / 64.0f;
  ring.buffer.WriteInt16(in.data(), 40, 1, true);
  EXPECT_EQ(ring.buffer.write_head(), 36);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ring.samples()[96 + i], (i + 1) * 512) << i;
  for (int i = 0; i < 36; ++i) EXPECT_EQ(ring.samples()[i], (i + 5) * 512) << i;
  // Entries 0..7 were written while the head was below kMirror, so each was also copied to 100 +
  // k.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(ring.samples()[100 + k], ring.samples()[k]) << k;
}

TEST(CloudsRecordBuffer, FullScaleInputOnTheGeneralAndFastPaths) {
  struct Case {
    float x;
    int16_t general;
    int16_t fast;
  };
  // On the general path, scale 32768 sends -1.0 to -32768 and clamps 1.0 from 32768 to 32767. The
  // fast path's scale of 32767 sends -1.0 to -32767. Inputs 2.0 and -3.0 clamp on both paths.
  const Case cases[] = {{1.0f, 32767, 32767}, {-1.0f, -32768, -32767}, {2.0f, 32767, 32767}, {-3.0f, -32768, -32768}};
  for (const Case& c : cases) {
    Int16Ring ring(64);
    // Head 0 takes the general path, head 8 with no crossfade the fast path.
    ring.buffer.WriteInt16(&c.x, 1, 1, true);
    EXPECT_EQ(ring.samples()[0], c.general) << c.x;
    ring.buffer.SetWriteHeadForTest(8);
    ring.buffer.WriteInt16(&c.x, 1, 1, true);
    EXPECT_EQ(ring.samples()[8], c.fast) << c.x;
  }
}

TEST(CloudsRecordBuffer, NanInputStoresAFiniteValue) {
  Int16Ring ring(64);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ring.buffer.WriteInt16(&nan, 1, 1, true);
  EXPECT_EQ(ring.samples()[0], 0);
}

TEST(CloudsMuLaw, EncodesTheTableCases) {
  struct Case {
    int16_t v;
    uint8_t code;
  };
  const Case cases[] = {{0, 0xFF},   {4, 0xFE},     {-1, 0x7E},      {-4, 0x7E},
                        {100, 0xF2}, {-100, 0x72}, {32767, 0x80}, {-32768, 0x00}};
  for (const Case& c : cases) EXPECT_EQ(MuLawEncode(c.v), c.code) << c.v;
  // Every seventh input value is checked to encode to something other than 0x7F, the byte Init
  // fills a mu-law ring with.
  for (int v = -32768; v <= 32767; v += 7) ASSERT_NE(MuLawEncode(static_cast<int16_t>(v)), 0x7F) << v;
  EXPECT_EQ(MuLawDecode(0x7F), 0);
  EXPECT_EQ(MuLawDecode(0x80), 32124);
  EXPECT_EQ(MuLawDecode(0x00), -32124);
  EXPECT_EQ(MuLawDecode(0xFF), 0);
}

TEST(CloudsMuLaw, RoundTripStaysWithinTheSegmentStep) {
  for (int v = -32000; v <= 32000; v += 37) {
    const int back = MuLawDecode(MuLawEncode(static_cast<int16_t>(v)));
    // The allowed error grows with magnitude: 8 near zero, 1000 at 16000.
    const int tolerance = std::max(8, std::abs(v) / 16);
    EXPECT_NEAR(back, v, tolerance) << v;
  }
}

TEST(CloudsRecordBuffer, MuLawBufferStartsSilentAndRecords) {
  std::vector<uint8_t> memory(200);
  int16_t tail[256] = {};
  CloudsRecordBuffer b;
  b.Init(CloudsResolution::kMuLaw, memory.data(), 200, tail);
  // 200 bytes at one byte per entry, minus the 8 mirror entries.
  EXPECT_EQ(b.size(), 192);
  for (uint8_t m : memory) ASSERT_EQ(m, 0x7F);
  // Index 191 reads entries 191..194, the last entry and three mirrors, all still holding the fill
  // byte.
  EXPECT_EQ(b.ReadHermite<CloudsResolution::kMuLaw>(191, 30000), 0.0f);
  const float x = 0.5f;
  b.WriteMuLaw(&x, 1, 1, true);
  EXPECT_NEAR(b.ReadHold<CloudsResolution::kMuLaw>(0, 0), 16384.0f, 600.0f);
  // Entry 0 is below kMirror, so its code is also written at 192.
  EXPECT_EQ(memory[192], memory[0]);
}

TEST(CloudsRecordBuffer, HermiteAtTheRingEndReadsTheMirrors) {
  Int16Ring ring(64);
  std::vector<float> in(64);
  for (int i = 0; i < 64; ++i) in[i] = (i - 32) / 64.0f;
  // The head starts at 0, below kMirror, so the whole block takes the general path and fills
  // mirrors 64..71.
  ring.buffer.WriteInt16(in.data(), 64, 1, true);
  // Index size - 1 reads entries 63, 64, 65, 66 = 63, 0, 1, 2; at fraction
  // 0 the value is the second of them.
  EXPECT_EQ(ring.buffer.ReadHermite<CloudsResolution::kInt16>(63, 0), ring.samples()[0]);
  // Index 2 * size - 1 wraps once to the same place.
  EXPECT_EQ(ring.buffer.ReadHermite<CloudsResolution::kInt16>(127, 0), ring.samples()[0]);
  // Between the mirrored entries 0 and 1: the cubic through entries 63, 0, 1, 2.
  const float xm1 = ring.samples()[63], x0 = ring.samples()[0], x1 = ring.samples()[1], x2 = ring.samples()[2];
  const float t = 0.5f;
  const float c = (x1 - xm1) * 0.5f, v = x0 - x1, w = c + v, a = w + v + (x2 - x0) * 0.5f, b = w + a;
  EXPECT_FLOAT_EQ(ring.buffer.ReadHermite<CloudsResolution::kInt16>(63, 32768), ((a * t - b) * t + c) * t + x0);
  // A linear read at the last entry moves toward the mirror of entry 0.
  const float lin = ring.buffer.ReadLinear<CloudsResolution::kInt16>(63, 32768);
  // Fraction 32768 is t = 0.5, so the linear read is the midpoint of entry 63 and entry 64, the
  // mirror of entry 0.
  EXPECT_FLOAT_EQ(lin, 0.5f * (ring.samples()[63] + ring.samples()[0]));
}

TEST(CloudsRecordBuffer, FreezeKeepsTheHeadAndFillsTheTailThenCrossfades) {
  Int16Ring ring(1000);
  std::vector<float> zeros(300, 0.0f), ones(300, 0.5f);
  ring.buffer.WriteInt16(zeros.data(), 100, 1, true);
  // Writing is off: 300 inputs arrive, but only 256 fill the tail, and the head stays at 100.
  ring.buffer.WriteInt16(ones.data(), 300, 1, false);
  EXPECT_EQ(ring.buffer.write_head(), 100);
  EXPECT_EQ(ring.buffer.crossfade_counter(), 256);
  // 0.5 at scale 32767 is 16383.5, truncated to 16383.
  EXPECT_EQ(ring.buffer.tail()[255], 16383);
  // Resume with silence: the first samples fade from the tail to the input.
  ring.buffer.WriteInt16(zeros.data(), 256, 1, true);
  EXPECT_EQ(ring.buffer.crossfade_counter(), 0);
  // The first resumed sample has c = 255, weight 255/256 on tail[1]. Entry 228 has c = 127, and
  // entry 355 has c = 0 and stores the input.
  EXPECT_NEAR(ring.samples()[100], 0.5f * 32768.0f * 255.0f / 256.0f, 2.0f);
  EXPECT_NEAR(ring.samples()[100 + 128], 0.5f * 32768.0f * 127.0f / 256.0f, 2.0f);
  EXPECT_EQ(ring.samples()[100 + 255], 0);
}

TEST(CloudsRecordBuffer, ShortFreezeCrossfadesOnlyWhatItHolds) {
  Int16Ring ring(1000);
  std::vector<float> ones(200, 0.5f), zeros(200, 0.0f);
  // Only 100 tail entries are filled while frozen, so the crossfade starts from a counter of 100,
  // not 256.
  ring.buffer.WriteInt16(ones.data(), 100, 1, false);
  EXPECT_EQ(ring.buffer.crossfade_counter(), 100);
  ring.buffer.WriteInt16(zeros.data(), 100, 1, true);
  // Weights 99/256 .. 0 read tail entries 157..255, never filled: silence.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ring.samples()[i], 0) << i;
}

}  // namespace
}  // namespace fent
