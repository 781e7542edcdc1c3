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

#include "tests/support/TestImages.h"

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

// Colour is read by its brightness, red, green and blue each by its own
// weight: a picture of ten bands, each half one colour and half another,
// gives every lane and the thumbnail the grey of each half, in PNG and (the
// halves and bands on whole 16-pixel blocks, so its loss stays small) JPG.
TEST_F(LoadImageLanesTest, ColourAreasScanByTheirBrightness) {
  struct Rgb {
    uint8_t r, g, b;
  };
  struct Half {
    Rgb colour;
    int grey;
  };
  const Half red{{255, 0, 0}, 76}, green{{0, 255, 0}, 150}, blue{{0, 0, 255}, 29};
  const Half white{{255, 255, 255}, 255}, black{{0, 0, 0}, 0};
  const struct {
    Half left, right;
  } lanes[kImageLanes] = {
      {red, green},
      {green, blue},
      {blue, red},
      {white, black},
      {{{255, 255, 0}, 226}, {{0, 255, 255}, 179}},  // yellow, cyan
      {{{255, 0, 255}, 105}, {{128, 128, 128}, 128}},  // magenta, grey
      {{{128, 0, 0}, 38}, {{0, 128, 0}, 75}},        // dark red, dark green
      {red, black},
      {black, green},
      {blue, white},
  };
  constexpr int kW = 256;
  constexpr int kBand = 16;
  constexpr int kH = kBand * kImageLanes;
  std::vector<uint8_t> pixels(kW * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const auto& lane = lanes[y / kBand];
      const Rgb c = (x < kW / 2 ? lane.left : lane.right).colour;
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
    const int tw = scan->thumbnail_width;
    const int th = scan->thumbnail_height;
    ASSERT_EQ(scan->thumbnail.size(), static_cast<size_t>(tw * th)) << what;
    for (int b = 0; b < kImageLanes; ++b) {
      for (const bool left : {true, false}) {
        const Half& half = left ? lanes[b].left : lanes[b].right;
        const char* side = left ? "left" : "right";
        // Columns clear of the middle, where JPG's blocks meet.
        for (int c = left ? 4 : 132; c < (left ? 124 : 252); ++c) {
          ASSERT_NEAR(scan->lanes[b][c] * 255.0f, static_cast<float>(half.grey), tolerance)
              << what << " lane " << b << " " << side << " column " << c;
        }
        const int tx = left ? tw / 4 : 3 * tw / 4;
        const int ty = (2 * b + 1) * th / (2 * kImageLanes);
        EXPECT_NEAR(scan->thumbnail[static_cast<size_t>(ty * tw + tx)], half.grey, tolerance)
            << what << " thumbnail, lane " << b << " " << side;
      }
    }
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

// samples(x, y) gives the bytes of one pixel as stored (depth and colour
// type as given); interlaced files list the seven reduced pictures in turn.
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
      for (int x = x0; x < w; x += dx) raw += pixel(x, y);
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

TEST_F(LoadImageLanesTest, BadFilesAreRefusedWithAReason) {
  std::vector<uint8_t> pixels(64 * 32 * 3, 128);
  const std::string png = Encode(pixels, 64, 32, 3);
  const std::string jpg = Encode(pixels, 64, 32, 3, true);
  const std::string bmp = "BM" + std::string(60, '\0');
  std::string random_bytes;
  for (int i = 0; i < 5000; ++i) random_bytes.push_back(static_cast<char>((i * 2654435761u) >> 13));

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

// Every kind of PNG pixel comes to the same grey: 16-bit, palette, small
// depths, alpha, interlaced, and a first data chunk that is empty.
TEST_F(LoadImageLanesTest, EveryPngLayoutGivesTheSameBands) {
  const int w = 40;
  const int h = 30;
  // Rows darken downwards: lane b of the picture is 255 - 8 * row.
  auto grey = [](int, int y) { return static_cast<uint8_t>(255 - 8 * y); };
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += {static_cast<char>(i), static_cast<char>(i), static_cast<char>(i)};
  const struct {
    const char* what;
    std::string png;
  } cases[] = {
      {"8-bit grey", RawPng(w, h, 8, 0, false, [&](int x, int y) { return std::string(1, static_cast<char>(grey(x, y))); })},
      {"16-bit grey", RawPng(w, h, 16, 0, false, [&](int x, int y) { return std::string{static_cast<char>(grey(x, y)), '\x7f'}; })},
      {"16-bit grey and alpha", RawPng(w, h, 16, 4, false, [&](int x, int y) {
         return std::string{static_cast<char>(grey(x, y)), 1, 0, 9};
       })},
      {"8-bit colour", RawPng(w, h, 8, 2, false, [&](int x, int y) { return std::string(3, static_cast<char>(grey(x, y))); })},
      {"colour and alpha", RawPng(w, h, 8, 6, false, [&](int x, int y) {
         return std::string(3, static_cast<char>(grey(x, y))) + "\x20";
       })},
      {"palette", RawPng(w, h, 8, 3, false, [&](int x, int y) { return std::string(1, static_cast<char>(grey(x, y))); },
                         Chunk("PLTE", palette))},
      {"interlaced", RawPng(w, h, 8, 0, true, [&](int x, int y) { return std::string(1, static_cast<char>(grey(x, y))); })},
      {"interlaced 16-bit colour", RawPng(w, h, 16, 2, true, [&](int x, int y) {
         const char v = static_cast<char>(grey(x, y));
         return std::string{v, 0, v, 0, v, 0};
       })},
      {"empty first data chunk", RawPng(w, h, 8, 0, false, [&](int x, int y) {
         return std::string(1, static_cast<char>(grey(x, y)));
       }, "", true)},
  };
  for (const auto& c : cases) {
    const std::string path = Write("layout.png", c.png);
    auto scan = std::make_unique<ImageScan>();
    std::string error;
    ASSERT_TRUE(LoadImageLanes(path, *scan, error)) << c.what << ": " << error;
    for (int b = 0; b < 10; ++b) {
      // Lane b holds rows 3b..3b+2: mean 255 - 8 (3b + 1).
      EXPECT_NEAR(scan->lanes[b][17], (255.0f - 8.0f * (3 * b + 1)) / 255.0f, 0.5f / 255.0f) << c.what << " lane " << b;
    }
    EXPECT_EQ(scan->thumbnail_width, 288) << c.what;
    EXPECT_EQ(scan->thumbnail_height, 216) << c.what;
    EXPECT_EQ(scan->thumbnail[0], 255) << c.what;
  }
}

// Where the bytes of a marker segment start in a JPEG (just after FF xx), or npos.
size_t Segment(const std::string& jpg, unsigned char marker) {
  for (size_t i = 2; i + 1 < jpg.size(); ++i) {
    if (static_cast<unsigned char>(jpg[i]) == 0xFF && static_cast<unsigned char>(jpg[i + 1]) == marker) return i + 2;
  }
  return std::string::npos;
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
