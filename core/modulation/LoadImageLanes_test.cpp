// Reading pictures for the image scanner: bands and thumbnail from small
// generated pictures, and every kind of bad file refused with a reason.
#include "core/modulation/LoadImageLanes.h"

#include <gtest/gtest.h>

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

// A valid PNG whose header claims another size (stb_image ignores the
// chunk checksums, so the header is all that changes).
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

  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty.png", ""},
      {"text.png", "this is not a picture\n"},
      {"random.jpg", random_bytes},
      {"truncated.png", png.substr(0, png.size() / 2)},
      {"header_only.png", png.substr(0, 33)},
      {"truncated.jpg", jpg.substr(0, 200)},
      {"huge.png", WithSize(png, 60000, 60000)},
      {"wide.png", WithSize(png, 16384, 16384)},  // within the side limit, far over the pixels
      {"zero.png", WithSize(png, 0, 32)},
      {"lying.png", WithSize(png, 4000, 4000)},  // header bigger than its data
      {"picture.bmp", bmp},
      {"picture.gif", "GIF89a" + std::string(100, '\0')},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    auto scan = std::make_unique<ImageScan>();
    std::string error;
    EXPECT_FALSE(LoadImageLanes(path, *scan, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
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

}  // namespace
}  // namespace fent
