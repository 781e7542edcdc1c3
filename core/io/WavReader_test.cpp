/*
 * Tests for the WAV reader and the helpers that sit next to it. Each test builds a file in memory
 * with the wavtest helpers, or with WavWriter, and writes it to a temporary folder. It then reads
 * the file back through LoadWav or HashWav and compares the result or the refusal text with values
 * worked out by hand. The cases cover every encoding, extra channels, the chunk walk, the 60 s and
 * 64 MB caps, every refusal reason, a seeded mutation run and overview building. The last test
 * checks that HashWav reads and hashes exactly what LoadWav does.
 */
#include "core/io/WavReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/io/WavTestFixture.h"
#include "core/io/WavWriter.h"

namespace fent {
namespace {

using wavtest::Bytes;
using wavtest::FmtBody;
using wavtest::PutChunk;
using wavtest::PutU16;
using wavtest::PutU32;
using wavtest::Riff;
using wavtest::S16;
using wavtest::SimpleWav;

// Each float's bit pattern is written little-endian, which is how Decode reads kF32 back through
// U32 and memcpy, so the file holds the exact values the test expects.
Bytes F32(std::initializer_list<float> values) {
  Bytes b;
  for (float v : values) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(b, u);
  }
  return b;
}

// Sample values that exercise rounding, both signs, full scale and beyond.
std::vector<float> TestSignal(int frames) {
  // Frames are interleaved left, right. Left is a sine scaled by 1.2, so it overshoots full scale
  // and the clamping path is exercised. Right steps through i % 11 / 5 - 1, for example -1 at i =
  // 0 and exactly 1.0 at i = 10.
  std::vector<float> x(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    x[2 * i] = 1.2f * std::sin(0.013f * static_cast<float>(i) * static_cast<float>(i % 7 + 1));
    x[2 * i + 1] = static_cast<float>(i % 11) / 5.0f - 1.0f;
  }
  return x;
}

TEST(WavRoundTrip, WriterOutputReadsBackExactly) {
  wavtest::TempFolder tmp;
  constexpr int kFrames = 1000;
  const std::vector<float> x = TestSignal(kFrames);
  for (int bits : {16, 24}) {
    const std::string path = tmp.Path("rt.wav");
    WavWriter w;
    ASSERT_TRUE(w.Open(path, 2, bits, 44100));
    // The second write starts at x.data() + 800, which is frame 400 at two floats a frame. The
    // file therefore holds x in order, and the split shows that Write appends.
    w.Write(x.data(), 400);
    w.Write(x.data() + 800, kFrames - 400);
    w.Close();
    std::string error;
    const auto s = LoadWav(path, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->frames, kFrames);
    EXPECT_EQ(s->rate, 44100.0f);
    EXPECT_TRUE(s->stereo);
    EXPECT_EQ(s->name, "rt.wav");
    // The expected value assumes each sample is clamped to ±1, rounded at full = 32767 (or
    // 8388607), and read back by dividing by 32768 (or 8388608). So 1.0 at 16 bits reads back as
    // 32767/32768, not 1.
    const double full = bits == 16 ? 32767.0 : 8388607.0;
    const double read_scale = bits == 16 ? 32768.0 : 8388608.0;
    for (int i = 0; i < kFrames; ++i) {
      for (int c = 0; c < 2; ++c) {
        const double clamped = std::clamp(static_cast<double>(x[2 * i + c]), -1.0, 1.0);
        const float expected = static_cast<float>(std::nearbyint(clamped * full) / read_scale);
        const float got = c == 0 ? s->left[i] : s->right[i];
        ASSERT_EQ(got, expected) << bits << " bits, frame " << i << " channel " << c;
      }
    }
  }
}

TEST(WavRoundTrip, FloatSamplesExactWithClampsAndNonFinite) {
  wavtest::TempFolder tmp;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Eight floats make four stereo frames. Left gets 0.123456789, 10 clamped to 4, NaN zeroed and
  // -4.5 clamped to -4. Right gets -0.75, -inf zeroed, then 3.999 and 1e-30, which Decode leaves
  // as they are.
  const Bytes data = F32({0.123456789f, -0.75f, 10.0f, -inf, nan, 3.999f, -4.5f, 1e-30f});
  // Plain float and extensible float give the same result.
  Bytes ext_chunks;
  // To read the same, this chunk must reach ReadWav's 0xFFFE branch. That branch takes the
  // sub-format code at body offset 24 only when 40 bytes are declared and fit.
  PutChunk(ext_chunks, "fmt ", FmtBody(3, 2, 96000, 32, 3));
  PutChunk(ext_chunks, "data", data);
  for (const Bytes& file : {SimpleWav(3, 2, 96000, 32, data), Riff(ext_chunks)}) {
    const auto s = LoadWav(tmp.Put("f.wav", file), nullptr);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->frames, 4);
    EXPECT_EQ(s->rate, 96000.0f);
    const std::vector<float> left = {0.123456789f, 4.0f, 0.0f, -4.0f};
    const std::vector<float> right = {-0.75f, 0.0f, 3.999f, 1e-30f};
    EXPECT_EQ(s->left, left);
    EXPECT_EQ(s->right, right);
  }
}

TEST(WavReader, DecodesEveryIntegerDepth) {
  wavtest::TempFolder tmp;
  const struct {
    uint32_t bits;
    Bytes data;
    std::vector<float> expected;
  } cases[] = {
      {8, {0, 128, 255, 1}, {-1.0f, 0.0f, 0.9921875f, -0.9921875f}},
      {16, S16({0x7FFF, 0x8000, 1, 0xFFFF}),
       {32767.0f / 32768.0f, -1.0f, 1.0f / 32768.0f, -1.0f / 32768.0f}},
      {24, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
       {8388607.0f / 8388608.0f, -1.0f, 1.0f / 8388608.0f, -1.0f / 8388608.0f}},
      {32, {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF,
            0xFF, 0xFF},
       {0.5f, -1.0f, 65536.0f / 2147483648.0f, -1.0f / 2147483648.0f}},
  };
  // For 8 bits the reader computes (b - 128) / 128. Byte 0 gives -1 and byte 255 gives 127/128 =
  // 0.9921875.
  for (const auto& c : cases) {
    // Padded out to a legal size with a trailing chunk after the data.
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(1, 1, 22050, c.bits));
    PutChunk(chunks, "data", c.data);
    PutChunk(chunks, "junk", Bytes(16, 0xEE));
    std::string error;
    const auto s = LoadWav(tmp.Put("d.wav", Riff(chunks)), &error);
    ASSERT_TRUE(s) << c.bits << ": " << error;
    EXPECT_FALSE(s->stereo);
    EXPECT_EQ(s->left, c.expected) << c.bits;
    // A mono file gets its left copied into right once decoding ends.
    EXPECT_EQ(s->right, s->left) << "a mono file plays on both sides";
    // The extensible form with a PCM sub-format reads the same.
    Bytes ext;
    PutChunk(ext, "fmt ", FmtBody(1, 1, 22050, c.bits, 1));
    PutChunk(ext, "data", c.data);
    const auto e = LoadWav(tmp.Put("e.wav", Riff(ext)), &error);
    ASSERT_TRUE(e) << c.bits << ": " << error;
    EXPECT_EQ(e->left, c.expected);
  }
}

// Frames are 6 × 2 = 12 bytes. Only the first two samples of each frame are decoded, so frame 4
// gives left 4000/32768 and right 4100/32768.
TEST(WavReader, ManyChannelsKeepTheFirstTwo) {
  wavtest::TempFolder tmp;
  Bytes data;
  for (int f = 0; f < 5; ++f) {
    for (int ch = 0; ch < 6; ++ch) PutU16(data, static_cast<uint32_t>(f * 1000 + ch * 100));
  }
  const auto s = LoadWav(tmp.Put("six.wav", SimpleWav(1, 6, 48000, 16, data)), nullptr);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->frames, 5);
  EXPECT_TRUE(s->stereo);
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(s->left[f], static_cast<float>(f * 1000) / 32768.0f);
    EXPECT_EQ(s->right[f], static_cast<float>(f * 1000 + 100) / 32768.0f);
  }
}

TEST(WavReader, ChunkWalkPaddingLaterFormatAndShortData) {
  wavtest::TempFolder tmp;
  // An odd-sized chunk is followed by its pad byte; a later "fmt " wins.
  Bytes chunks;
  // The 3-byte LIST chunk is odd-sized, so the walk steps 8 + 3 + 1 pad byte. Without the pad step
  // the next header would be read one byte early. The second fmt overwrites every Format field, so
  // the file reads as 16 kHz mono.
  PutChunk(chunks, "fmt ", FmtBody(1, 2, 8000, 8));
  PutChunk(chunks, "LIST", Bytes{1, 2, 3});
  PutChunk(chunks, "fmt ", FmtBody(1, 1, 16000, 16));
  PutChunk(chunks, "data", S16({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  auto s = LoadWav(tmp.Put("pad.wav", Riff(chunks)), nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frames, 10);
  EXPECT_EQ(s->rate, 16000.0f);
  EXPECT_EQ(s->left[9], 1000.0f / 32768.0f);
  EXPECT_FALSE(s->cut_short);

  // A data chunk claiming more than the file holds gives the whole frames
  // that are there (the odd trailing byte is not a frame).
  Bytes big;
  PutChunk(big, "fmt ", FmtBody(1, 1, 16000, 16));
  Bytes data = S16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  data.push_back(0x7F);
  // The declared size is cut to the 21 bytes remaining, which gives 10 whole frames and drops the
  // odd byte. The promise is min(960000, 0x7FFFFFF0 / 2) = 960000 frames, which is more than 10,
  // so cut_short is set.
  PutChunk(big, "data", data, false, 0x7FFFFFF0);
  s = LoadWav(tmp.Put("long.wav", Riff(big)), nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frames, 10);
  EXPECT_EQ(s->left[9], 10.0f / 32768.0f);
  EXPECT_TRUE(s->cut_short);

  // The size a streaming writer leaves ("to the end of the file") promises
  // nothing: such a file is whole.
  Bytes open_ended;
  PutChunk(open_ended, "fmt ", FmtBody(1, 1, 16000, 16));
  // With 0xFFFFFFFF, data_declared becomes the 8 bytes actually present. That is 4 frames,
  // matching what was decoded, so the file is not cut short.
  PutChunk(open_ended, "data", S16({1, 2, 3, 4}), false, 0xFFFFFFFF);
  s = LoadWav(tmp.Put("stream.wav", Riff(open_ended)), nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frames, 4);
  EXPECT_FALSE(s->cut_short);
}

TEST(WavReader, OddLastChunkWithoutItsPadByteLoads) {
  wavtest::TempFolder tmp;
  // Some writers end the file right after an odd-sized data chunk.
  const struct {
    uint32_t channels, bits;
    Bytes data;
    int frames;
  } cases[] = {
      {1, 8, Bytes{0, 128, 255}, 3},
      {1, 24, Bytes{0, 0, 0x40}, 1},
      {1, 24, Bytes{0, 0, 0x40, 0, 0, 0xC0, 0, 0, 0x20}, 3},
  };
  for (const auto& c : cases) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(1, c.channels, 48000, c.bits));
    // With no pad byte the file length is odd. Nine 24-bit bytes make 3 frames, and a top byte of
    // 0x40 decodes to 0x400000 / 8388608 = 0.5.
    PutChunk(chunks, "data", c.data, /*pad=*/false);
    const Bytes file = Riff(chunks);
    ASSERT_EQ(file.size() % 2, 1u);
    std::string error;
    const auto s = LoadWav(tmp.Put("odd.wav", file), &error);
    ASSERT_TRUE(s) << c.bits << ": " << error;
    EXPECT_EQ(s->frames, c.frames);
    EXPECT_EQ(s->left[0], c.bits == 8 ? -1.0f : 0.5f);
  }
}

TEST(WavReader, KeepsAtMostSixtySeconds) {
  wavtest::TempFolder tmp;
  // The file holds 61 × 48000 = 2,928,000 frames. max_frames is 48000 × 60 = 2,880,000, so only
  // that many are kept, and right, as a copy of left, has the same size.
  const std::string path = tmp.Put("long.wav", SimpleWav(1, 1, 48000, 16, Bytes(61 * 48000 * 2, 0)));
  const auto s = LoadWav(path, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frames, 2880000);
  EXPECT_EQ(s->left.size(), 2880000u);
  EXPECT_EQ(s->right.size(), 2880000u);
}

TEST(WavReader, EnormousFilesAreRefusedOrCutWithoutReadingThemWhole) {
  wavtest::TempFolder tmp;
  // Sparse files: the size is real, the disk holds almost nothing.
  const Bytes header = SimpleWav(1, 2, 48000, 16, {});
  const auto make = [&](const std::string& name, off_t size, uint32_t data_size) {
    Bytes h = header;
    h[40] = static_cast<uint8_t>(data_size);
    h[41] = static_cast<uint8_t>(data_size >> 8);
    h[42] = static_cast<uint8_t>(data_size >> 16);
    h[43] = static_cast<uint8_t>(data_size >> 24);
    const std::string p = tmp.Put(name, h);
    EXPECT_EQ(truncate(p.c_str(), size), 0);
    return p;
  };
  std::string error;
  // 419,430,401 is one byte over kMaxFileBytes. That size is refused while the file is opened, and
  // "too large" is reported as "bad size". At exactly 400 MiB the data is capped at 2,880,000
  // frames, about 23 MB decoded, so only those frames are read.
  EXPECT_FALSE(LoadWav(make("over.wav", 419430401, 0xFFFFFFFFu), &error));
  EXPECT_EQ(error, "bad size");
  const auto s = LoadWav(make("edge.wav", 419430400, 0xFFFFFFFFu), &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->frames, 2880000);
}

// A sample is refused before decoding when its kept frames would take more
// than 64 MB as two float channels: 8,388,608 frames at most.
TEST(WavReader, SamplesOverTheMemoryLimitAreRefused) {
  wavtest::TempFolder tmp;
  struct Case {
    const char* name;
    uint32_t code, channels, rate, bits;
    int64_t frames;  // in the file (sparse: the disk holds the header only)
    bool loads;
  };
  // Float stereo at 384 kHz for 60 s is 23,040,000 frames, and 16-bit mono at 192 kHz for 60 s is
  // 11,520,000. Both are over 8,388,608. At 8,388,608 frames × 8 bytes = 67,108,864 the check is
  // not "greater than", so that file loads.
  const Case cases[] = {
      {"60 s of float stereo at 384 kHz", 3, 2, 384000, 32, 60LL * 384000, false},
      {"60 s of 16-bit mono at 192 kHz", 1, 1, 192000, 16, 60LL * 192000, false},
      {"one frame over", 1, 1, 192000, 8, 8388609, false},
      {"exactly at the limit", 1, 1, 192000, 8, 8388608, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t data = c.frames * c.channels * (c.bits / 8);
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(c.code, c.channels, c.rate, c.bits));
    // The data header declares the size but carries no bytes. truncate supplies zeros up to 44 +
    // data so remaining covers it, and refused cases fail before any frame is read.
    PutChunk(chunks, "data", {}, true, data);
    const std::string path = tmp.Put("big.wav", Riff(chunks));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(44 + data)), 0);
    std::string error;
    const auto s = LoadWav(path, &error);
    if (c.loads) {
      ASSERT_TRUE(s) << error;
      EXPECT_EQ(s->frames, c.frames);
    } else {
      EXPECT_FALSE(s);
      EXPECT_EQ(error, "over 64 MB");
    }
  }
}

TEST(WavReader, BrokenFilesGiveTheirReason) {
  wavtest::TempFolder tmp;
  const Bytes good = SimpleWav(1, 1, 48000, 16, S16({1, 2, 3, 4}));
  auto with = [](Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
    return b;
  };
  // The walk stops at "data" before any fmt has been seen, so channels stays 0 and the file reads
  // as "damaged header".
  Bytes data_first;
  PutChunk(data_first, "data", S16({1, 2, 3, 4}));
  PutChunk(data_first, "fmt ", FmtBody(1, 1, 48000, 16));
  // LIST declares 5000 bytes, so the next position lands past the end and p + 8 > length gives
  // "cut short".
  Bytes past_end;
  PutChunk(past_end, "fmt ", FmtBody(1, 1, 48000, 16));
  PutChunk(past_end, "LIST", Bytes(12, 0), true, 5000);
  PutChunk(past_end, "data", S16({1, 2}));
  // After LIST the position equals the file length exactly, which reads as "empty WAV" rather than
  // "cut short".
  Bytes no_data;
  PutChunk(no_data, "fmt ", FmtBody(1, 1, 48000, 16));
  PutChunk(no_data, "LIST", Bytes(12, 0));
  // A 14-byte fmt is below 16 and is skipped unparsed, so channels stays 0.
  Bytes short_fmt;
  PutChunk(short_fmt, "fmt ", Bytes(14, 1));
  PutChunk(short_fmt, "data", S16({1, 2, 3, 4}));
  // Code 0xFFFE with only 16 bytes keeps 0xFFFE as the code, and EncodingOf accepts no such code.
  Bytes ext_short;  // extensible code with a 16-byte chunk: no sub-format to read
  PutChunk(ext_short, "fmt ", with(FmtBody(1, 1, 48000, 16), 0, {0xFE, 0xFF}));
  PutChunk(ext_short, "data", S16({1, 2, 3, 4}));
  Bytes ext_adpcm;
  PutChunk(ext_adpcm, "fmt ", FmtBody(1, 1, 48000, 16, 2));
  PutChunk(ext_adpcm, "data", S16({1, 2, 3, 4}));
  // Positions are 64-bit, so a 0xFFFFFFFF size moves p far past the length instead of wrapping,
  // and the next header check reports "cut short".
  Bytes fmt_huge;
  PutChunk(fmt_huge, "fmt ", FmtBody(1, 1, 48000, 16), true, 0xFFFFFFFFu);
  PutChunk(fmt_huge, "data", S16({1, 2, 3, 4}));

  const struct {
    const char* what;
    Bytes file;
    const char* error;
  } cases[] = {
      {"43 bytes", Bytes(good.begin(), good.begin() + 43), "cut short"},
      {"empty file", {}, "empty file"},
      {"10 bytes of text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'b', 'e', 'l', 'l'}, "not a WAV file"},
      {"RIFX", with(good, 0, {'R', 'I', 'F', 'X'}), "not a WAV file"},
      {"AVI", with(good, 8, {'A', 'V', 'I', ' '}), "not a WAV file"},
      {"empty data chunk", SimpleWav(1, 2, 48000, 24, {}), "empty WAV"},
      {"less than a frame", SimpleWav(1, 2, 48000, 24, Bytes(5, 0)), "empty WAV"},
      {"data before fmt", Riff(data_first), "damaged header"},
      {"zero channels", SimpleWav(1, 0, 48000, 16, S16({1, 2, 3, 4})), "damaged header"},
      {"rate 999", SimpleWav(1, 1, 999, 16, S16({1, 2, 3, 4})), "unsupported sample rate"},
      {"rate 384001", SimpleWav(1, 1, 384001, 16, S16({1, 2, 3, 4})), "unsupported sample rate"},
      {"rate 4 billion", SimpleWav(1, 1, 0xFFFFFFFFu, 16, S16({1, 2, 3, 4})), "unsupported sample rate"},
      {"chunk past the end", Riff(past_end), "cut short"},
      {"no data chunk", Riff(no_data), "empty WAV"},
      {"fmt shorter than 16", Riff(short_fmt), "damaged header"},
      {"fmt size 4 GiB", Riff(fmt_huge), "cut short"},
      {"ADPCM", SimpleWav(2, 1, 48000, 16, S16({1, 2, 3, 4})), "unsupported WAV format"},
      {"12-bit PCM", SimpleWav(1, 1, 48000, 12, S16({1, 2, 3, 4})), "unsupported WAV format"},
      {"0-bit PCM", SimpleWav(1, 1, 48000, 0, S16({1, 2, 3, 4})), "unsupported WAV format"},
      {"64-bit float", SimpleWav(3, 1, 48000, 64, Bytes(16, 0)), "unsupported WAV format"},
      {"16-bit float", SimpleWav(3, 1, 48000, 16, S16({1, 2, 3, 4})), "unsupported WAV format"},
      {"short extensible", Riff(ext_short), "unsupported WAV format"},
      {"extensible ADPCM", Riff(ext_adpcm), "unsupported WAV format"},
  };
  for (const auto& c : cases) {
    // The sentinel proves each refusal overwrites the error text. The second call passes null,
    // which Fail skips.
    std::string error = "untouched";
    EXPECT_FALSE(LoadWav(tmp.Put("bad.wav", c.file), &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_FALSE(LoadWav(tmp.Path("bad.wav"), nullptr)) << c.what << " without an error text";
  }
  std::string error;
  EXPECT_FALSE(LoadWav(tmp.Path("missing.wav"), &error));
  EXPECT_EQ(error, "can't open");
  EXPECT_FALSE(LoadWav(tmp.dir().string(), &error)) << "a folder";
  EXPECT_EQ(error, "not a regular file");
  // A FIFO is refused at once (a blocking open would hang here), and a link
  // to an endless device is never read.
  const std::string fifo = tmp.Path("fifo.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LoadWav(fifo, &error));
  EXPECT_EQ(error, "not a regular file");
  const std::string zero = tmp.Path("zero.wav");
  // The link resolves to a device, not a regular file, so it is refused before a byte is read.
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  EXPECT_FALSE(LoadWav(zero, &error));
  EXPECT_EQ(error, "not a regular file");
  EXPECT_TRUE(LoadWav(tmp.Put("ok.wav", good), &error)) << "the unbroken file: " << error;
}

// Deterministic mutations of a valid file: flipped bytes, overwritten size
// fields, truncations. Every result is a clean refusal or a sane sample.
TEST(WavReader, MutatedFilesNeverCrash) {
  wavtest::TempFolder tmp;
  Bytes chunks;
  PutChunk(chunks, "fmt ", FmtBody(1, 2, 48000, 16));
  PutChunk(chunks, "LIST", Bytes{'I', 'N', 'F', 'O', 'x'});
  Bytes data;
  for (int i = 0; i < 64; ++i) PutU16(data, static_cast<uint32_t>(i * 977));
  PutChunk(chunks, "data", data);
  const Bytes valid = Riff(chunks);
  const std::string path = tmp.Path("m.wav");
  uint32_t seed = 12345;
  // A fixed seed makes all 1500 rounds identical on every run. The low 8 bits are dropped because
  // in this power-of-two-modulus generator they repeat with short periods.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // "bad size" and "over 64 MB" cannot occur here. The file stays tiny, and frames are bounded by
  // the bytes actually present, not by the declared size.
  const std::set<std::string> reasons = {"empty file",     "not a WAV file",          "cut short",
                                         "damaged header", "unsupported sample rate", "unsupported WAV format",
                                         "empty WAV"};
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    Bytes b = valid;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const uint32_t kind = next() % 4;
      if (kind == 0) {
        b[next() % b.size()] = static_cast<uint8_t>(next());
      } else if (kind == 1) {  // a size or count field anywhere in the header area
        // Offsets below 60 reach the RIFF head, the fmt body and the LIST and data headers. A
        // third of these writes use the streaming size 0xFFFFFFFF.
        const size_t at = next() % 60;
        const uint32_t v = next() % 3 == 0 ? 0xFFFFFFFFu : next();
        for (int k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
      } else if (kind == 2) {
        b.resize(next() % b.size());
      } else {
        b.insert(b.begin() + static_cast<long>(next() % b.size()), static_cast<uint8_t>(next()));
      }
      if (b.empty()) break;
    }
    tmp.Put("m.wav", b);
    std::string error;
    const auto s = LoadWav(path, &error);
    if (!s) {
      EXPECT_TRUE(reasons.count(error)) << "round " << round << ": " << error;
      continue;
    }
    ++loaded;
    ASSERT_GE(s->frames, 1);
    ASSERT_EQ(s->left.size(), static_cast<size_t>(s->frames));
    ASSERT_EQ(s->right.size(), static_cast<size_t>(s->frames));
    // Every frame takes at least one byte of the file, so a loaded sample cannot have more frames
    // than the file has bytes.
    ASSERT_LE(s->frames, static_cast<int>(b.size()));
    for (int i = 0; i < s->frames; ++i) {
      // Integer encodings decode into [-1, 1), and float is zeroed when not finite and clamped to
      // ±4, so every kept value stays within 4.
      ASSERT_TRUE(std::isfinite(s->left[i]) && std::fabs(s->left[i]) <= 4.0f);
      ASSERT_TRUE(std::isfinite(s->right[i]) && std::fabs(s->right[i]) <= 4.0f);
    }
  }
  EXPECT_GT(loaded, 0) << "some mutations leave a readable file";
}

TEST(SampleData, NameIsTheLastPathComponent) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"samples/kick.wav", "kick.wav"},
               {"C:/x/samples\\snare.wav", "snare.wav"},
               {"a\\b/hat.wav", "hat.wav"},
               {"plain.wav", "plain.wav"},
               {"folder/", ""}};
  // "folder/" ends in the separator, so the text after it, the name, is empty.
  for (const auto& c : cases) EXPECT_EQ(SampleNameFromPath(c.path), c.name) << c.path;
}

TEST(SampleData, Overview) {
  // Stereo channels that cancel: an overview of zeros.
  SampleData cancel;
  cancel.frames = 2000;
  cancel.stereo = true;
  cancel.left.assign(2000, 1.0f);
  cancel.right.assign(2000, -1.0f);
  BuildOverview(cancel);
  for (int i = 0; i < kSampleOverviewBuckets; ++i) {
    EXPECT_EQ(cancel.overview_min[i], 0.0f);
    EXPECT_EQ(cancel.overview_max[i], 0.0f);
  }
  // A mono ramp of 1024 frames: bucket i holds frames 2i and 2i+1.
  SampleData ramp;
  ramp.frames = 1024;
  for (int j = 0; j < 1024; ++j) ramp.left.push_back(static_cast<float>(j - 512) / 512.0f);
  ramp.right = ramp.left;
  BuildOverview(ramp);
  EXPECT_EQ(ramp.overview_min[0], -1.0f);
  EXPECT_EQ(ramp.overview_max[0], 0.0f) << "never below 0";
  // Bucket 300 holds frames 600 and 601, and (601 - 512) / 512 = 89/512.
  EXPECT_EQ(ramp.overview_max[300], 89.0f / 512.0f);
  EXPECT_EQ(ramp.overview_min[300], 0.0f) << "never above 0";
  // Fewer frames than buckets: each bucket one frame, repeats, rest zeros.
  SampleData few;
  few.frames = 3;
  few.left = {0.5f, -0.25f, 0.75f};
  few.right = few.left;
  BuildOverview(few);
  EXPECT_EQ(few.overview_max[0], 0.5f);
  // With 512 buckets over 3 frames, bucket 200 shows frame 1 and bucket 511 shows frame 2,
  // consistent with 200·3/512 and 511·3/512 rounded down.
  EXPECT_EQ(few.overview_min[200], -0.25f);
  EXPECT_EQ(few.overview_max[511], 0.75f);
}

}  // namespace
}  // namespace fent

namespace fent {
namespace {

// The check of a file reads and hashes what its decode reads and uses: a
// change to a kept frame or to the format shows, a change past the frames
// kept does not (the sample would be the same), and a file the decode
// refuses is refused by the check too.
TEST(WavCheck, HashesWhatTheDecodeUsesAndNoMore) {
  // Trailing chunks are never walked, because the walk stops at "data". FileWindow may still pull
  // their bytes into its 64 KiB window, but only bytes handed out are hashed, so a changed trailer
  // keeps the hash.
  wavtest::TempFolder tmp;
  // 1.5 s of 8-bit mono at 1 kHz: the decode keeps all of it; the data is
  // then padded with a trailing chunk the decode never looks at.
  Bytes data(1500);
  // 1500 frames at 1 kHz is 1.5 s, well under 60 s, so every frame is kept and a change at frame
  // 700 reaches the hash.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const auto make = [&](const Bytes& d, uint32_t rate, uint8_t trailer) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(1, 1, rate, 8));
    PutChunk(chunks, "data", d);
    PutChunk(chunks, "junk", Bytes(64, trailer));
    return Riff(chunks);
  };
  const std::string path = tmp.Put("a.wav", make(data, 1000, 0));
  WavRead decoded;
  std::string error;
  ASSERT_TRUE(LoadWav(path, &error, &decoded)) << error;
  WavRead checked;
  ASSERT_TRUE(HashWav(path, &checked));
  EXPECT_EQ(checked.content_hash, decoded.content_hash);
  // Both passes go through the same ReadWav with the same reads, so the bytes counted from the
  // file match exactly.
  EXPECT_EQ(checked.bytes_read, decoded.bytes_read);

  Bytes changed = data;
  changed[700] ^= 1;
  const struct {
    const char* change;
    Bytes file;
    bool same;
  } cases[] = {
      {"one kept frame", make(changed, 1000, 0), false},
      {"the rate", make(data, 1001, 0), false},
      {"a chunk after the data", make(data, 1000, 9), true},
  };
  for (const auto& c : cases) {
    WavRead again;
    ASSERT_TRUE(HashWav(tmp.Put("a.wav", c.file), &again)) << c.change;
    EXPECT_EQ(again.content_hash == decoded.content_hash, c.same) << c.change;
  }

  WavRead refused;
  // A hundred 'x' bytes fail the RIFF/WAVE test, and a missing file fails to open. HashWav refuses
  // both just as LoadWav does.
  EXPECT_FALSE(HashWav(tmp.Put("a.wav", Bytes(100, 'x')), &refused));
  EXPECT_FALSE(HashWav(tmp.Path("missing.wav"), &refused));
}

}  // namespace
}  // namespace fent
