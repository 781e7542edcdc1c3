// Reading pictures for the image scanner: bands and thumbnail from small
// generated pictures, and every kind of bad file refused with a reason.
#include "core/modulation/LoadImageLanes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/modulation/GreyRowSink.h"
#include "core/modulation/ImageLaneAccumulator.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestJpgLayouts.h"

namespace fent {
namespace {

namespace fs = std::filesystem;

class LoadImageLanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("fent_image_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Encodes pixels (w x h, `channels` per pixel) as PNG or JPG bytes.
  static std::string Encode(const std::vector<uint8_t>& pixels, int w, int h, int channels,
                            bool jpg = false) {
    return jpg ? EncodeTestJpg(pixels.data(), w, h, channels)
               : EncodeTestPng(pixels.data(), w, h, channels);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::FILE* f = std::fopen(Path(name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return Path(name);
  }

  fs::path dir_;
};

TEST_F(LoadImageLanesTest, OnePixelFillsEveryLaneAndColumn) {
  const std::string path = Write("one.png", Encode({200}, 1, 1, 1));
  auto scan = std::make_unique<ImageScan>();
  std::string error;
  ASSERT_TRUE(LoadImageLanes(path, *scan, error)) << error;
  EXPECT_EQ(scan->loaded, 1);
  for (auto& lane : scan->lanes) {
    for (float v : lane) EXPECT_FLOAT_EQ(v, 200.0f / 255.0f);
  }
  EXPECT_EQ(scan->thumbnail_width, 216);  // enlarged: min(288, 216)
  EXPECT_EQ(scan->thumbnail_height, 216);
  EXPECT_EQ(scan->thumbnail.size(), 216u * 216u);
  EXPECT_EQ(scan->thumbnail[0], 200);
}

TEST_F(LoadImageLanesTest, ExactSizeMapsPixelsToCells) {
  std::vector<uint8_t> pixels(256 * 10);
  for (int b = 0; b < 10; ++b) {
    for (int c = 0; c < 256; ++c) pixels[b * 256 + c] = static_cast<uint8_t>((c * 7 + b * 31) & 255);
  }
  const std::string path = Write("exact.png", Encode(pixels, 256, 10, 1));
  auto scan = std::make_unique<ImageScan>();
  std::string error;
  ASSERT_TRUE(LoadImageLanes(path, *scan, error)) << error;
  for (int b = 0; b < 10; ++b) {
    for (int c = 0; c < 256; ++c) {
      ASSERT_FLOAT_EQ(scan->lanes[b][c], pixels[b * 256 + c] / 255.0f) << b << " " << c;
    }
  }
}

TEST_F(LoadImageLanesTest, ColourGradientGivesRisingBands) {
  // 600 x 90, a horizontal gradient in red and green; the lower half darker.
  const int w = 600;
  const int h = 90;
  std::vector<uint8_t> pixels(w * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t v = static_cast<uint8_t>(x * 255 / (w - 1) / (y < 45 ? 1 : 2));
      pixels[(y * w + x) * 3 + 0] = v;
      pixels[(y * w + x) * 3 + 1] = v;
      pixels[(y * w + x) * 3 + 2] = v;
    }
  }
  for (bool jpg : {false, true}) {
    const std::string path = Write(jpg ? "gradient.jpg" : "gradient.png", Encode(pixels, w, h, 3, jpg));
    auto scan = std::make_unique<ImageScan>();
    std::string error;
    ASSERT_TRUE(LoadImageLanes(path, *scan, error)) << error;
    for (int b = 0; b < 10; ++b) {
      EXPECT_LT(scan->lanes[b][0], 0.03f) << b;
      EXPECT_NEAR(scan->lanes[b][255], b < 5 ? 1.0f : 0.5f, 0.03f) << b;
      for (int c = 8; c < 256; c += 8) EXPECT_GT(scan->lanes[b][c], scan->lanes[b][c - 8]) << b;
    }
    EXPECT_EQ(scan->thumbnail_width, 288);
    EXPECT_EQ(scan->thumbnail_height, 43);
  }
}

// A picture of ten bands, each half one colour and half another, with the
// grey each colour reads as (red, green and blue each by its own weight).
struct Rgb {
  uint8_t r, g, b;
};
struct Half {
  Rgb colour;
  int grey;
};
struct Band {
  Half left, right;
};
constexpr Half kRed{{255, 0, 0}, 76}, kGreen{{0, 255, 0}, 150}, kBlue{{0, 0, 255}, 29};
constexpr Half kWhite{{255, 255, 255}, 255}, kBlack{{0, 0, 0}, 0};
constexpr Band kColourBands[kImageLanes] = {
    {kRed, kGreen},
    {kGreen, kBlue},
    {kBlue, kRed},
    {kWhite, kBlack},
    {{{255, 255, 0}, 226}, {{0, 255, 255}, 179}},  // yellow, cyan
    {{{255, 0, 255}, 105}, {{128, 128, 128}, 128}},  // magenta, grey
    {{{128, 0, 0}, 38}, {{0, 128, 0}, 75}},        // dark red, dark green
    {kRed, kBlack},
    {kBlack, kGreen},
    {kBlue, kWhite},
};

// The half at pixel (x, y) of a w x h picture of kColourBands.
const Half& BandHalf(int x, int y, int w, int h) {
  const Band& band = kColourBands[static_cast<long long>(y) * kImageLanes / h];
  return x < w / 2 ? band.left : band.right;
}

// Every lane of a scan of kColourBands holds the grey of each half, in the
// columns clear of the middle (where a JPG's blocks meet), within tolerance
// grey levels.
void ExpectBandGreys(const ImageScan& scan, float tolerance, const std::string& what) {
  for (int b = 0; b < kImageLanes; ++b) {
    for (const bool left : {true, false}) {
      const Half& half = left ? kColourBands[b].left : kColourBands[b].right;
      for (int c = left ? 4 : 132; c < (left ? 124 : 252); ++c) {
        ASSERT_NEAR(scan.lanes[b][c] * 255.0f, static_cast<float>(half.grey), tolerance)
            << what << " lane " << b << " " << (left ? "left" : "right") << " column " << c;
      }
    }
  }
}

// Colour is read by its brightness: the picture of kColourBands gives every
// lane and the thumbnail the grey of each half, in PNG and (the halves and
// bands on whole 16-pixel blocks, so its loss stays small) JPG.
TEST_F(LoadImageLanesTest, ColourAreasScanByTheirBrightness) {
  constexpr int kW = 256;
  constexpr int kBand = 16;
  constexpr int kH = kBand * kImageLanes;
  std::vector<uint8_t> pixels(kW * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Rgb c = BandHalf(x, y, kW, kH).colour;
      uint8_t* p = &pixels[(y * kW + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  for (const bool jpg : {false, true}) {
    const char* what = jpg ? "JPG" : "PNG";
    // Grey levels; PNG grey may round down by one.
    const float tolerance = jpg ? 3.0f : 1.0f;
    const std::string path = Write(jpg ? "colour.jpg" : "colour.png", Encode(pixels, kW, kH, 3, jpg));
    auto scan = std::make_unique<ImageScan>();
    std::string error;
    ASSERT_TRUE(LoadImageLanes(path, *scan, error)) << what << ": " << error;
    ExpectBandGreys(*scan, tolerance, what);
    const int tw = scan->thumbnail_width;
    const int th = scan->thumbnail_height;
    ASSERT_EQ(scan->thumbnail.size(), static_cast<size_t>(tw * th)) << what;
    for (int b = 0; b < kImageLanes; ++b) {
      for (const bool left : {true, false}) {
        const Half& half = left ? kColourBands[b].left : kColourBands[b].right;
        const int tx = left ? tw / 4 : 3 * tw / 4;
        const int ty = (2 * b + 1) * th / (2 * kImageLanes);
        EXPECT_NEAR(scan->thumbnail[static_cast<size_t>(ty * tw + tx)], half.grey, tolerance)
            << what << " thumbnail, lane " << b << " " << (left ? "left" : "right");
      }
    }
  }
}

// Every way a JPG stores its picture loads as the grey of its colours:
// progressive grey and colour, CMYK as Adobe's programs write it (inks
// inverted; grey halves in the black ink alone) and as others do, YCCK, and
// a progressive colour picture with every channel at full resolution over
// 16 M pixels, which needs 96 MB to decode.
TEST_F(LoadImageLanesTest, EveryJpgLayoutGivesTheGreyOfItsColours) {
  using Stored = TestJpgLayout::Stored;
  const struct {
    const char* what;
    TestJpgLayout layout;
    int w, h;
  } cases[] = {
      {"progressive grey", {Stored::kGrey, 1, 1, true}, 256, 160},
      {"progressive 4:2:0", {Stored::kColour, 2, 2, true}, 256, 160},
      {"CMYK", {Stored::kCmyk}, 256, 160},
      {"CMYK without Adobe's marker", {Stored::kCmyk, 1, 1, false, false}, 256, 160},
      {"progressive CMYK", {Stored::kCmyk, 1, 1, true}, 256, 160},
      {"YCCK", {Stored::kYcck, 2, 2}, 256, 160},
      {"progressive 4:4:4 of 16 M pixels", {Stored::kColour, 1, 1, true}, 4096, 4096},
  };
  for (const auto& c : cases) {
    const int channels = TestJpgChannels(c.layout);
    const bool inks = channels == 4;
    const uint8_t no_ink = c.layout.adobe_marker ? 255 : 0;  // Adobe stores inks inverted
    const std::string jpg = EncodeTestJpgLayout(c.w, c.h, c.layout, [&](int y, uint8_t* row) {
      for (int x = 0; x < c.w; ++x) {
        const Half& half = BandHalf(x, y, c.w, c.h);
        const Rgb rgb = half.colour;
        uint8_t* p = row + x * channels;
        if (channels == 1) {
          p[0] = static_cast<uint8_t>(half.grey);
        } else if (!inks) {
          p[0] = rgb.r;
          p[1] = rgb.g;
          p[2] = rgb.b;
        } else if (rgb.r == rgb.g && rgb.g == rgb.b) {
          p[0] = p[1] = p[2] = no_ink;
          p[3] = static_cast<uint8_t>(rgb.r ^ no_ink ^ 255);
        } else {
          p[0] = rgb.r ^ no_ink ^ 255;
          p[1] = rgb.g ^ no_ink ^ 255;
          p[2] = rgb.b ^ no_ink ^ 255;
          p[3] = no_ink;
        }
      }
    });
    ASSERT_FALSE(jpg.empty()) << c.what;
    const std::string path = Write("layout.jpg", jpg);
    auto scan = std::make_unique<ImageScan>();
    std::string error;
    const bool loaded = LoadImageLanes(path, *scan, error);
    EXPECT_TRUE(loaded) << c.what << ": " << error;
    if (!loaded) continue;
    ExpectBandGreys(*scan, 3.0f, c.what);
    EXPECT_EQ(scan->thumbnail.size(), static_cast<size_t>(scan->thumbnail_width * scan->thumbnail_height))
        << c.what;
  }
}

TEST_F(LoadImageLanesTest, ThumbnailSizes) {
  struct Case {
    int w, h, tw, th;
  };
  const Case cases[] = {{100, 50, 288, 144}, {1000, 1000, 216, 216}, {3, 400, 1, 216},
                        {2000, 10, 288, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(static_cast<size_t>(c.w * c.h), 90);
    const std::string path = Write("t.png", Encode(pixels, c.w, c.h, 1));
    auto scan = std::make_unique<ImageScan>();
    std::string error;
    ASSERT_TRUE(LoadImageLanes(path, *scan, error)) << error;
    EXPECT_EQ(scan->thumbnail_width, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(scan->thumbnail_height, c.th) << c.w << "x" << c.h;
    EXPECT_EQ(scan->thumbnail.size(), static_cast<size_t>(c.tw * c.th));
    EXPECT_EQ(scan->thumbnail.back(), 90);
  }
}

// PNG files put together byte by byte (stored, uncompressed deflate), so a
// test can make any depth, colour type, interlace or chunk layout.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBe32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

std::string Chunk(const char* type, const std::string& body) {
  std::string typed = std::string(type, 4) + body;
  std::string out;
  PutBe32(out, static_cast<uint32_t>(body.size()));
  out += typed;
  PutBe32(out, Crc32(typed));
  return out;
}

// A zlib stream of stored blocks holding raw.
std::string Stored(const std::string& raw) {
  std::string z = "\x78\x01";
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<char>(n & 255));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 255));
    z.push_back(static_cast<char>((~n >> 8) & 255));
    z += raw.substr(at, n);
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);
  return z;
}

// pixel(x, y) gives the bytes of one pixel as stored (depth and colour type
// as given; below 8 bits, the one sample's value); interlaced files list the
// seven reduced pictures in turn.
template <typename PixelBytes>
std::string RawPng(int w, int h, int depth, int colour, bool interlaced, PixelBytes pixel,
                   const std::string& extra_chunks = "", bool empty_first_data = false) {
  std::string ihdr;
  PutBe32(ihdr, static_cast<uint32_t>(w));
  PutBe32(ihdr, static_cast<uint32_t>(h));
  ihdr += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, static_cast<char>(interlaced ? 1 : 0)};
  std::string raw;
  auto rows = [&](int x0, int y0, int dx, int dy) {
    if (x0 >= w || y0 >= h) return;
    for (int y = y0; y < h; y += dy) {
      raw.push_back(0);  // no filter
      if (depth >= 8) {
        for (int x = x0; x < w; x += dx) raw += pixel(x, y);
        continue;
      }
      // Small depths: pixel gives the sample's value in its one byte, packed
      // here from the high bits down, the row's last byte padded.
      unsigned bits = 0;
      int filled = 0;
      for (int x = x0; x < w; x += dx) {
        bits = bits << depth | static_cast<uint8_t>(pixel(x, y)[0]);
        filled += depth;
        if (filled == 8) {
          raw.push_back(static_cast<char>(bits));
          bits = 0;
          filled = 0;
        }
      }
      if (filled > 0) raw.push_back(static_cast<char>(bits << (8 - filled)));
    }
  };
  if (interlaced) {
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) rows(p[0], p[1], p[2], p[3]);
  } else {
    rows(0, 0, 1, 1);
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += Chunk("IHDR", ihdr) + extra_chunks;
  if (empty_first_data) png += Chunk("IDAT", "");
  png += Chunk("IDAT", Stored(raw)) + Chunk("IEND", "");
  return png;
}

// A valid PNG whose header claims another size (its checksum no longer
// matches, but the size is checked before the decoder looks at it).
std::string WithSize(std::string png, uint32_t w, uint32_t h) {
  const uint8_t be[8] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                         static_cast<uint8_t>(w >> 8),  static_cast<uint8_t>(w),
                         static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16),
                         static_cast<uint8_t>(h >> 8),  static_cast<uint8_t>(h)};
  std::memcpy(&png[16], be, 8);  // IHDR data starts after the 8-byte signature and 8-byte chunk head
  return png;
}

// Where the bytes of a marker segment start in a JPEG (just after FF xx), or npos.
size_t Segment(const std::string& jpg, unsigned char marker) {
  for (size_t i = 2; i + 1 < jpg.size(); ++i) {
    if (static_cast<unsigned char>(jpg[i]) == 0xFF && static_cast<unsigned char>(jpg[i + 1]) == marker) return i + 2;
  }
  return std::string::npos;
}

// A JPG whose frame header (marker sof) claims w x h, cut just after its
// first scan's header: libjpeg takes the memory the claimed size needs, then
// finds the data missing.
std::string ClaimingSize(const std::string& jpg, unsigned char sof, int w, int h) {
  std::string out = jpg;
  const size_t at = Segment(out, sof);  // length (2), precision (1), height (2), width (2)
  out[at + 3] = static_cast<char>(h >> 8);
  out[at + 4] = static_cast<char>(h & 255);
  out[at + 5] = static_cast<char>(w >> 8);
  out[at + 6] = static_cast<char>(w & 255);
  const size_t scan = Segment(out, 0xDA);
  const size_t length = static_cast<size_t>(static_cast<unsigned char>(out[scan]) << 8 |
                                            static_cast<unsigned char>(out[scan + 1]));
  return out.substr(0, scan + length);
}

TEST_F(LoadImageLanesTest, BadFilesAreRefusedWithAReason) {
  std::vector<uint8_t> pixels(64 * 32 * 3, 128);
  const std::string png = Encode(pixels, 64, 32, 3);
  const std::string jpg = Encode(pixels, 64, 32, 3, true);
  const std::string bmp = "BM" + std::string(60, '\0');
  std::string random_bytes;
  for (int i = 0; i < 5000; ++i) random_bytes.push_back(static_cast<char>((i * 2654435761u) >> 13));
  // Sound JPGs of kinds not read here: lossless, 12-bit, two channels.
  const size_t sof = Segment(jpg, 0xC0);
  std::string lossless = jpg;
  lossless[sof - 1] = '\xC3';
  std::string twelve_bit = jpg;
  twelve_bit[sof - 1] = '\xC1';  // extended, the process of 12-bit pictures
  twelve_bit[sof + 2] = 12;
  using Stored = TestJpgLayout::Stored;
  auto made = [](TestJpgLayout layout) {
    return EncodeTestJpgLayout(64, 32, layout, [&](int y, uint8_t* row) {
      for (int i = 0; i < 64 * TestJpgChannels(layout); ++i) row[i] = static_cast<uint8_t>(i * 5 + y);
    });
  };
  const std::string two_channels = made({Stored::kTwoChannels});
  // A frame of eleven channels and the header of a scan of the first.
  std::string eleven_channels("\xFF\xD8\xFF\xC0\x00\x29\x08\x00\x08\x00\x08\x0B", 12);
  for (int c = 1; c <= 11; ++c) eleven_channels += {static_cast<char>(c), '\x11', '\x00'};
  eleven_channels += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  // Progressive pictures keep every channel whole while they decode: all
  // three at full resolution fit at the largest size the limits allow;
  // CMYK's four fit up to 20 M pixels.
  const std::string progressive = made({Stored::kColour, 1, 1, true});
  const std::string progressive_cmyk = made({Stored::kCmyk, 1, 1, true});

  // Each reason names what is wrong with the file.
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty.png", "", "empty file"},
      {"text.png", "this is not a picture\n", "not a PNG or JPG"},
      {"random.jpg", random_bytes, "not a PNG or JPG"},
      {"truncated.png", png.substr(0, png.size() / 2), "damaged PNG"},
      {"header_only.png", png.substr(0, 33), "damaged PNG"},
      {"truncated.jpg", jpg.substr(0, 200), "damaged JPG"},
      {"huge.png", WithSize(png, 60000, 60000), "image too large (60000x60000)"},
      // within the side limit, far over the pixels
      {"wide.png", WithSize(png, 16384, 16384), "image too large (16384x16384)"},
      {"zero.png", WithSize(png, 0, 32), "damaged PNG"},
      {"lying.png", WithSize(png, 4000, 4000), "damaged PNG"},  // header bigger than its data
      {"lossless.jpg", lossless, "unsupported JPG format"},
      {"twelve_bit.jpg", twelve_bit, "unsupported JPG format"},
      {"two_channels.jpg", two_channels, "unsupported JPG format"},
      {"eleven_channels.jpg", eleven_channels, "unsupported JPG format"},
      // Only its data is missing: the memory it needs was there.
      {"largest_progressive.jpg", ClaimingSize(progressive, 0xC2, 6144, 4096), "damaged JPG"},
      {"progressive_cmyk_20m.jpg", ClaimingSize(progressive_cmyk, 0xC2, 5000, 4000), "damaged JPG"},
      {"progressive_cmyk_24m.jpg", ClaimingSize(progressive_cmyk, 0xC2, 6000, 4000),
       "needs over 160 MB to decode"},
      {"picture.bmp", bmp, "not a PNG or JPG"},
      {"picture.gif", "GIF89a" + std::string(100, '\0'), "not a PNG or JPG"},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    auto scan = std::make_unique<ImageScan>();
    std::string error;
    EXPECT_FALSE(LoadImageLanes(path, *scan, error)) << c.name;
    EXPECT_EQ(error, c.reason) << c.name;
    EXPECT_EQ(scan->loaded, 0) << c.name;
    EXPECT_TRUE(scan->thumbnail.empty()) << c.name;
    EXPECT_EQ(scan->lanes[0][0], 0.0f) << c.name;
  }
  // Missing files and folders.
  for (const std::string& path : {Path("missing.png"), dir_.string(), std::string()}) {
    auto scan = std::make_unique<ImageScan>();
    std::string error;
    EXPECT_FALSE(LoadImageLanes(path, *scan, error)) << path;
    EXPECT_FALSE(error.empty()) << path;
    EXPECT_EQ(scan->loaded, 0);
  }
}

TEST_F(LoadImageLanesTest, HugeHeaderNamesTheSize) {
  std::vector<uint8_t> pixels(16, 1);
  const std::string path = Write("huge.png", WithSize(Encode(pixels, 4, 4, 1), 60000, 60000));
  auto scan = std::make_unique<ImageScan>();
  std::string error;
  EXPECT_FALSE(LoadImageLanes(path, *scan, error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// Every kind of PNG pixel comes to the same grey: each colour type at each
// depth it has, interlaced, and a first data chunk that is empty. Each comes
// again with a transparency chunk, which is ignored as alpha is: its bands
// and thumbnail are those of the picture without it. (Editors write palette
// pictures with a transparent colour that way; on a picture with alpha the
// chunk is invalid and passed over.)
TEST_F(LoadImageLanesTest, EveryPngLayoutGivesTheSameBands) {
  const int w = 40;
  const int h = 30;
  const struct Layout {
    const char* what;
    int colour;  // PNG colour type: 0 grey, 2 colour, 3 palette, 4 grey and alpha, 6 colour and alpha
    int depth;
    bool interlaced = false;
    bool empty_first_data = false;
  } layouts[] = {
      {"1-bit grey", 0, 1},
      {"2-bit grey", 0, 2},
      {"4-bit grey", 0, 4},
      {"8-bit grey", 0, 8},
      {"16-bit grey", 0, 16},
      {"grey and alpha", 4, 8},
      {"16-bit grey and alpha", 4, 16},
      {"8-bit colour", 2, 8},
      {"16-bit colour", 2, 16},
      {"colour and alpha", 6, 8},
      {"16-bit colour and alpha", 6, 16},
      {"1-bit palette", 3, 1},
      {"2-bit palette", 3, 2},
      {"4-bit palette", 3, 4},
      {"palette", 3, 8},
      {"interlaced", 0, 8, true},
      {"interlaced 16-bit colour", 2, 16, true},
      {"interlaced 4-bit palette", 3, 4, true},
      {"empty first data chunk", 0, 8, false, true},
  };
  for (const Layout& layout : layouts) {
    // Grey and palette pictures have 2^depth levels (a palette of greys);
    // row y holds level s(y), whose grey is s * 255 / (levels - 1). Rows
    // darken downwards, by 8 a row where there are 256 levels.
    const bool levelled = layout.colour == 0 || layout.colour == 3;
    const int levels = levelled && layout.depth < 8 ? 1 << layout.depth : 256;
    auto level = [&](int y) { return levels == 256 ? 255 - 8 * y : (levels - 1) - y % levels; };
    auto grey = [&](int y) { return level(y) * 255 / (levels - 1); };
    // One sample as stored: 16-bit samples hold the level in their high byte.
    auto sample = [&](int v) {
      std::string s(1, static_cast<char>(v));
      if (layout.depth == 16) s += '\x7f';
      return s;
    };
    const int colour_samples = layout.colour == 2 || layout.colour == 6 ? 3 : 1;
    auto pixel = [&](int, int y) {
      std::string p;
      for (int i = 0; i < colour_samples; ++i) p += sample(level(y));
      if ((layout.colour & 4) != 0) p += layout.depth == 16 ? std::string("\x00\x09", 2) : std::string("\x20");
      return p;
    };
    std::string palette;
    std::string transparency;  // tRNS data: row 0's value is the transparent one
    if (layout.colour == 3) {
      for (int i = 0; i < levels; ++i) palette += std::string(3, static_cast<char>(i * 255 / (levels - 1)));
      palette = Chunk("PLTE", palette);
      for (int i = 0; i < levels; ++i) transparency.push_back(static_cast<char>(i == level(0) ? 0 : (i * 97) & 255));
    } else {
      // Two bytes a sample, high byte first.
      for (int i = 0; i < colour_samples; ++i) {
        const int v = layout.depth == 16 ? level(0) << 8 | 0x7f : level(0);
        transparency += {static_cast<char>(v >> 8), static_cast<char>(v & 255)};
      }
    }

    std::unique_ptr<ImageScan> plain;
    for (const bool transparent : {false, true}) {
      const std::string what = std::string(layout.what) + (transparent ? " with transparency" : "");
      const std::string chunks = palette + (transparent ? Chunk("tRNS", transparency) : "");
      const std::string path = Write("layout.png", RawPng(w, h, layout.depth, layout.colour, layout.interlaced,
                                                          pixel, chunks, layout.empty_first_data));
      auto scan = std::make_unique<ImageScan>();
      std::string error;
      const bool loaded = LoadImageLanes(path, *scan, error);
      EXPECT_TRUE(loaded) << what << ": " << error;
      if (!loaded) break;
      if (!transparent) {
        for (int b = 0; b < 10; ++b) {
          // Lane b holds rows 3b..3b+2.
          const float mean = (grey(3 * b) + grey(3 * b + 1) + grey(3 * b + 2)) / 3.0f;
          EXPECT_NEAR(scan->lanes[b][17], mean / 255.0f, 0.5f / 255.0f) << what << " lane " << b;
        }
        EXPECT_EQ(scan->thumbnail_width, 288) << what;
        EXPECT_EQ(scan->thumbnail_height, 216) << what;
        EXPECT_EQ(scan->thumbnail[0], 255) << what;
        plain = std::move(scan);
        continue;
      }
      for (int b = 0; b < kImageLanes; ++b) {
        for (int c = 0; c < kImageColumns; ++c) {
          ASSERT_EQ(scan->lanes[b][c], plain->lanes[b][c]) << what << " lane " << b << " column " << c;
        }
      }
      EXPECT_EQ(scan->thumbnail, plain->thumbnail) << what;
    }
  }
}

// Chunks that carry no pixels cost no more than the chunk limit whatever
// their length: a one-pixel picture with megabytes of text, EXIF, a
// suggested palette, calibration, an unknown chunk or a colour profile over
// the limit loads with its pixel's grey, and libpng never asks for a block
// larger than the limit, nor holds more than it at once.
TEST_F(LoadImageLanesTest, ChunksCostNoMoreThanTheChunkLimit) {
  const size_t big = 4u << 20;
  const std::string filler(big, 'a');
  // A profile whose header claims its full length.
  std::string profile = filler;
  profile[0] = profile[1] = profile[2] = profile[3] = 0;
  profile[1] = static_cast<char>(big >> 16);
  std::string many_texts;
  for (int i = 0; i < 6; ++i) many_texts += Chunk("tEXt", "Comment" + std::string(1, '\0') + filler.substr(0, kImageMaxChunkBytes - 64));
  const struct {
    const char* what;
    std::string before;  // chunks before the pixels
    std::string after;   // and after them
  } cases[] = {
      {"text", Chunk("tEXt", "Comment" + std::string(1, '\0') + filler), ""},
      {"compressed text", Chunk("zTXt", "Comment" + std::string(2, '\0') + Stored(filler)), ""},
      {"international text", Chunk("iTXt", "Comment" + std::string(4, '\0') + filler), ""},
      {"many texts just under the limit", many_texts, ""},
      {"EXIF", Chunk("eXIf", "MM" + std::string(1, '\0') + "*" + filler), ""},
      {"suggested palette", Chunk("sPLT", "p" + std::string(1, '\0') + "\x08" + filler.substr(0, big / 6 * 6)), ""},
      {"calibration", Chunk("pCAL", "c" + std::string(1, '\0') + filler), ""},
      {"physical scale", Chunk("sCAL", "\x01" "1" + std::string(1, '\0') + "1" + filler), ""},
      {"unknown chunk", Chunk("fuZz", filler), ""},
      {"colour profile over the limit", Chunk("iCCP", "icc" + std::string(2, '\0') + Stored(profile)), ""},
      {"text after the pixels", "", Chunk("tEXt", "Comment" + std::string(1, '\0') + filler)},
  };
  for (const auto& c : cases) {
    std::string png = RawPng(1, 1, 8, 0, false, [](int, int) { return std::string("\xc8"); }, c.before);
    png.insert(png.size() - 12, c.after);  // before IEND
    const std::string path = Write("chunky.png", png);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ImageLaneAccumulator sums;
    std::string error;
    PngMemoryUse memory;
    const bool read = ReadPngGreyRows(file, sums, error, &memory);
    std::fclose(file);
    auto scan = std::make_unique<ImageScan>();
    ASSERT_TRUE(read && sums.Finish(*scan)) << c.what << ": " << error;
    EXPECT_FLOAT_EQ(scan->lanes[3][100], 200.0f / 255.0f) << c.what;
    EXPECT_LE(memory.largest, kImageMaxChunkBytes) << c.what;
    EXPECT_LE(memory.peak, kImageMaxChunkBytes) << c.what;
    EXPECT_GT(memory.peak, 0u) << c.what;
  }

  // The widest picture, 16-bit colour and alpha and interlaced, has the
  // largest rows libpng holds: the limit never refuses them.
  const std::string wide = Write("wide.png", RawPng(kImageMaxSide, 2, 16, 6, true, [](int x, int) {
    return std::string(8, static_cast<char>(x));
  }));
  std::FILE* file = std::fopen(wide.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ImageLaneAccumulator sums;
  std::string error;
  PngMemoryUse memory;
  EXPECT_TRUE(ReadPngGreyRows(file, sums, error, &memory)) << error;
  std::fclose(file);
  EXPECT_LE(memory.largest, kImageMaxChunkBytes);
}

// Hand-made hostile pictures: each is refused with a reason or decoded to a
// sane picture, never read out of bounds (the sanitized build runs these).
TEST_F(LoadImageLanesTest, HostilePicturesAreRefusedCleanly) {
  std::vector<uint8_t> pixels(64 * 48 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
  const std::string jpg = Encode(pixels, 64, 48, 3, true);
  const std::string png = Encode(pixels, 64, 48, 3);
  ASSERT_NE(Segment(jpg, 0xC0), std::string::npos);
  ASSERT_NE(Segment(jpg, 0xDA), std::string::npos);

  // A Huffman table segment that declares 16 x 255 codes, far more than the
  // 256 a table can hold.
  std::string huffman("\xFF\xD8\xFF\xC4", 4);
  const size_t values = 283 - 4 - 2 - 1 - 16;
  huffman.push_back(static_cast<char>((2 + 1 + 16 + values) >> 8));
  huffman.push_back(static_cast<char>((2 + 1 + 16 + values) & 255));
  huffman.push_back(0);
  huffman += std::string(16, '\xFF') + std::string(values, '\x01');

  std::string jpeg_huge = jpg;
  const size_t sof = Segment(jpg, 0xC0);
  jpeg_huge[sof + 3] = jpeg_huge[sof + 4] = jpeg_huge[sof + 5] = jpeg_huge[sof + 6] = '\x7F';
  std::string progressive = jpg;  // baseline scans read as progressive ones
  progressive[sof - 1] = '\xC2';
  std::string no_tables = jpg;  // every Huffman segment renamed to an unknown one
  for (size_t at; (at = Segment(no_tables, 0xC4)) != std::string::npos;) no_tables[at - 1] = '\xEE';
  const size_t scan = Segment(jpg, 0xDA);
  std::string bad_scan = jpg;  // scan header names a component the frame lacks
  bad_scan[scan + 3] = '\x09';

  const struct {
    const char* what;
    std::string bytes;
    bool may_load;  // a decoder may read it as a picture (then it must be sane)
  } cases[] = {
      {"Huffman count overflow", huffman, false},
      {"huge JPEG", jpeg_huge, false},
      {"JPEG cut inside its scan", jpg.substr(0, scan + (jpg.size() - scan) / 2), false},
      {"JPEG cut after its header", jpg.substr(0, scan + 12), false},
      {"progressive marker on baseline scans", progressive, true},
      {"no Huffman tables", no_tables, true},
      {"scan of a missing component", bad_scan, false},
      {"PNG cut inside its data", png.substr(0, png.size() - 30), false},
      {"PNG cut after IHDR", png.substr(0, 33), false},
      {"PNG whose data stops after a few rows", RawPng(300, 200, 8, 0, false, [](int, int) { return std::string(1, 'a'); }).substr(0, 2000), false},
  };
  for (const auto& c : cases) {
    const std::string path = Write("hostile", c.bytes);
    auto scan_out = std::make_unique<ImageScan>();
    std::string error;
    const bool loaded = LoadImageLanes(path, *scan_out, error);
    if (!c.may_load) {
      EXPECT_FALSE(loaded) << c.what;
    }
    if (loaded) {
      EXPECT_EQ(scan_out->loaded, 1) << c.what;
      EXPECT_FALSE(scan_out->thumbnail.empty()) << c.what;
      for (const auto& lane : scan_out->lanes) {
        for (float v : lane) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << c.what;
      }
    } else {
      EXPECT_FALSE(error.empty()) << c.what;
      EXPECT_EQ(scan_out->loaded, 0) << c.what;
      EXPECT_TRUE(scan_out->thumbnail.empty()) << c.what;
    }
  }
}

// Not a regular file: refused at once, never read or waited on.
TEST_F(LoadImageLanesTest, FifosAndDevicesAreRefused) {
  ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero.jpg").c_str()), 0);
  for (const char* name : {"fifo.png", "zero.jpg"}) {
    auto scan = std::make_unique<ImageScan>();
    std::string error;
    EXPECT_FALSE(LoadImageLanes(Path(name), *scan, error)) << name;
    EXPECT_EQ(error, "not a regular file") << name;
  }
}

}  // namespace
}  // namespace fent
