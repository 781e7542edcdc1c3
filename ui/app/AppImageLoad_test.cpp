// Loading a picture into the scanner from the images folder: the engine's
// scanner and the project's image name change together, or not at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/io/FileUtil.h"
#include "ui/app/AppTestFixture.h"

#include "tests/support/TestImages.h"

namespace fent {
namespace {

class AppImageLoadTest : public ::testing::Test, public AppFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectories(dir + "/images")); }
  // A grey picture of one brightness.
  void WritePicture(const std::string& name, uint8_t grey) {
    std::vector<uint8_t> pixels(40 * 20, grey);
    WriteTestPng(dir + "/images/" + name, pixels.data(), 40, 20, 1);
  }
};

TEST_F(AppImageLoadTest, LoadsReplacesAndClears) {
  WritePicture("dark.png", 51);
  WritePicture("light.png", 204);
  EXPECT_TRUE(app->LoadImageFile("dark.png"));
  EXPECT_EQ(engine->image_scan.loaded, 1);
  EXPECT_FLOAT_EQ(engine->image_scan.lanes[5][100], 0.2f);
  EXPECT_STREQ(project->image_file, "dark.png");

  EXPECT_TRUE(app->LoadImageFile("light.png"));
  EXPECT_FLOAT_EQ(engine->image_scan.lanes[5][100], 0.8f);
  EXPECT_EQ(engine->image_scan.thumbnail_width, 288);
  EXPECT_STREQ(project->image_file, "light.png");

  EXPECT_TRUE(app->LoadImageFile(""));
  EXPECT_EQ(engine->image_scan.loaded, 0);
  EXPECT_TRUE(engine->image_scan.thumbnail.empty());
  EXPECT_STREQ(project->image_file, "");
}

TEST_F(AppImageLoadTest, AnUnreadablePictureKeepsTheOnePlaying) {
  WritePicture("dark.png", 51);
  ASSERT_TRUE(app->LoadImageFile("dark.png"));
  std::FILE* f = std::fopen((dir + "/images/broken.png").c_str(), "wb");
  std::fputs("not a picture", f);
  std::fclose(f);
  for (const char* name : {"broken.png", "missing.jpg"}) {
    EXPECT_FALSE(app->LoadImageFile(name));
    EXPECT_EQ(app->message, std::string("CAN'T READ ") + name);
    EXPECT_EQ(engine->image_scan.loaded, 1);
    EXPECT_FLOAT_EQ(engine->image_scan.lanes[0][0], 0.2f);
    EXPECT_STREQ(project->image_file, "dark.png");
  }
  // A name too long for the project is refused before anything is read.
  EXPECT_FALSE(app->LoadImageFile(std::string(70, 'a') + ".png"));
  EXPECT_STREQ(project->image_file, "dark.png");
}

TEST_F(AppImageLoadTest, AProjectWhosePictureIsGonePlaysWithNoneAndKeepsTheName) {
  WritePicture("dark.png", 51);
  ASSERT_TRUE(app->LoadImageFile("dark.png"));
  CopyText(project->image_file, "gone.png");
  app->ReloadProjectImage();
  EXPECT_EQ(app->message, "CAN'T READ gone.png");
  EXPECT_EQ(engine->image_scan.loaded, 0);
  // The next save still names the picture the project was made with.
  EXPECT_STREQ(project->image_file, "gone.png");
}

}  // namespace
}  // namespace fent
