// Loading a picture into the scanner from the images folder: the engine's
// scanner and the project's image name change together, or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/FileUtil.h"
#include "ui/app/AppTestFixture.h"
#include "ui/app/ButtonId.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TextRecorder.h"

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
  for (const auto& [name, why] : {std::pair<std::string, std::string>{"broken.png", "not a PNG or JPG"},
                                   {"missing.jpg", "can't open"}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(app->LoadImageFile(name));
    EXPECT_EQ(app->message, "CAN'T READ " + name + " (" + why + ")");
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
  EXPECT_EQ(app->message, "CAN'T READ gone.png (can't open)");
  EXPECT_EQ(engine->image_scan.loaded, 0);
  // The next save still names the picture the project was made with.
  EXPECT_STREQ(project->image_file, "gone.png");
}

// The picture list as the IMAGE page's LOAD tile opens it: a picture the
// project names but the scanner does not hold has one row, the one the list
// opens on and tags CURRENT, saying why: MISSING on a row of its own while
// nothing stands at the name, UNREADABLE on the folder's row while a file
// that cannot be read does. A keeps the name there; a picture put back is
// loaded as the list opens; "(NO IMAGE)" is only ever chosen on purpose.
TEST_F(AppImageLoadTest, AMissingPictureIsItsOwnRowAndAKeepsTheName) {
  WritePicture("dark.png", 51);
  app->custom_layout = nullptr;
  app->SetPage(kImage);
  auto open_list = [&] {
    app->message.clear();
    ASSERT_TRUE(FocusOn(kCtlImageRow, 0));
    Tap(kA);
    ASSERT_TRUE(app->list.open);
    EXPECT_EQ(app->list.title, "LOAD IMAGE  (IMAGES FOLDER)");
  };
  using Rows = std::vector<std::string>;
  const std::pair<std::string, std::string> a_load{"A", "LOAD"}, a_keep{"A", "KEEP"};

  CopyText(project->image_file, "horizon.png");
  app->ReloadProjectImage();
  ASSERT_EQ(app->ImageFault().kind, FileFault::kMissing);
  open_list();
  EXPECT_EQ(app->list.items, (Rows{"(NO IMAGE)", "horizon.png  (MISSING)", "dark.png"}));
  EXPECT_EQ(app->list.selection, 1);
  EXPECT_EQ(app->list.initial, 1);  // tagged CURRENT
  EXPECT_EQ(app->HintPairs()[1], a_keep);
  Tap(kA);
  EXPECT_STREQ(project->image_file, "horizon.png");
  EXPECT_EQ(engine->image_scan.loaded, 0);
  EXPECT_EQ(app->message, "");  // the page goes on saying MISSING

  // 3 kB of random bytes at the name: found unreadable as the list opens,
  // one row, the folder's, marked so; A keeps the name and says why.
  {
    std::string bytes;
    uint32_t seed = 55;
    for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24));
    std::FILE* f = std::fopen((dir + "/images/horizon.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  open_list();
  EXPECT_EQ(app->message, "CAN'T READ horizon.png (not a PNG or JPG)");
  EXPECT_EQ(app->list.items, (Rows{"(NO IMAGE)", "dark.png", "horizon.png  (UNREADABLE)"}));
  EXPECT_EQ(app->list.selection, 2);
  EXPECT_EQ(app->HintPairs()[1], a_keep);
  EXPECT_EQ(app->ImageFault().kind, FileFault::kUnreadable);
  EXPECT_EQ(app->ImageFault().reason, "not a PNG or JPG");
  Tap(kA);
  EXPECT_STREQ(project->image_file, "horizon.png");
  EXPECT_EQ(engine->image_scan.loaded, 0);

  // A sound picture back at the name: loaded as the list opens, one plain row.
  WritePicture("horizon.png", 204);
  open_list();
  EXPECT_EQ(engine->image_scan.loaded, 1);
  EXPECT_FLOAT_EQ(engine->image_scan.lanes[0][0], 0.8f);
  EXPECT_FALSE(app->ImageFault().Any());
  EXPECT_EQ(app->list.items, (Rows{"(NO IMAGE)", "dark.png", "horizon.png"}));
  EXPECT_EQ(app->list.selection, 2);
  EXPECT_EQ(app->HintPairs()[1], a_load);
  Tap(kA);
  EXPECT_EQ(engine->image_scan.loaded, 1);
  EXPECT_STREQ(project->image_file, "horizon.png");

  // Loaded, but gone from the folder: a plain row that A keeps.
  ASSERT_EQ(std::remove((dir + "/images/horizon.png").c_str()), 0);
  open_list();
  EXPECT_EQ(app->list.items, (Rows{"(NO IMAGE)", "horizon.png", "dark.png"}));
  EXPECT_EQ(app->list.selection, 1);
  EXPECT_EQ(app->HintPairs()[1], a_keep);
  Tap(kA);
  EXPECT_EQ(engine->image_scan.loaded, 1);
  EXPECT_STREQ(project->image_file, "horizon.png");

  // "(NO IMAGE)" chosen on purpose clears it.
  CopyText(project->image_file, "gone.png");
  app->ReloadProjectImage();
  open_list();
  EXPECT_EQ(app->list.items[1], "gone.png  (MISSING)");
  Tap(kUp);
  Tap(kA);
  EXPECT_STREQ(project->image_file, "");
  EXPECT_EQ(engine->image_scan.loaded, 0);
  open_list();
  EXPECT_EQ(app->list.items, (Rows{"(NO IMAGE)", "dark.png"}));
  EXPECT_EQ(app->list.selection, 0);
}

// What the IMAGE page says of the project's picture belongs to that file: a
// second choice from the list that is refused (a file that cannot be read,
// one gone since the list opened) leaves the scanner, and the page's words
// about its unreadable picture, as they were.
TEST_F(AppImageLoadTest, ARefusedChoiceLeavesWhatIsSaidOfTheProjectsPicture) {
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir + "/images/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(bytes.c_str(), f);
    std::fclose(f);
  };
  app->custom_layout = nullptr;
  app->SetPage(kImage);
  Canvas canvas;
  canvas_testing::TextRecorder probe;
  canvas.SetTextProbe(&probe);
  std::vector<uint32_t> pixels(640 * 480);
  const struct {
    const char* what;
    const char* chosen;
    bool gone;  // removed after the list opened
    const char* refused;
  } cases[] = {
      {"an unreadable file", "broken_text.png", false, "CAN'T READ broken_text.png (not a PNG or JPG)"},
      {"a file gone since the list opened", "vanished.png", true, "CAN'T READ vanished.png (can't open)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("horizon.png", "hello sky");
    put(c.chosen, "just some text");
    CopyText(project->image_file, "horizon.png");
    app->ReloadProjectImage();
    ASSERT_TRUE(FocusOn(kCtlImageRow, 0));
    Tap(kA);
    ASSERT_TRUE(app->list.open);
    ASSERT_TRUE(HighlightListRow(c.chosen));
    if (c.gone) {
      ASSERT_EQ(std::remove((dir + "/images/" + c.chosen).c_str()), 0);
    }
    Tap(kA);
    EXPECT_EQ(app->message, c.refused);
    EXPECT_STREQ(project->image_file, "horizon.png");
    EXPECT_EQ(app->ImageFault().kind, FileFault::kUnreadable);
    probe.texts.clear();
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    app->Draw(canvas);
    EXPECT_TRUE(probe.Drew("CAN'T READ horizon.png (not a PNG or JPG)"));
    EXPECT_FALSE(probe.Drew("NOT FOUND: horizon.png"));
    std::remove((dir + "/images/" + c.chosen).c_str());
  }
}

// A picture named with a control character is offered by the list, shown
// by name, and refused when chosen: the screen says why, the scanner and the
// project keep the picture they had, and the project saved afterwards is
// whole.
TEST_F(AppImageLoadTest, ANameHoldingAControlCharacterIsRefusedWhereItIsChosen) {
  WritePicture("dark.png", 51);
  ASSERT_TRUE(app->LoadImageFile("dark.png"));
  app->custom_layout = nullptr;
  app->SetPage(kImage);
  const struct {
    std::string file;
    const char* row;
    const char* message;
  } cases[] = {
      {"a\nend\nb.png", "a<LF>end<LF>b.png", "CAN'T USE a<LF>end<LF>b.png - NAME HOLDS A LINE BREAK"},
      {"esc\x1B.png", "esc<ESC>.png", "CAN'T USE esc<ESC>.png - NAME HOLDS A CONTROL CHARACTER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    WritePicture(c.file, 204);
    ASSERT_TRUE(FocusOn(kCtlImageRow, 0));
    Tap(kA);
    ASSERT_TRUE(app->list.open);
    ASSERT_TRUE(HighlightListRow(c.row));
    app->message.clear();
    Tap(kA);
    EXPECT_FALSE(app->list.open);
    EXPECT_EQ(app->message, c.message);
    EXPECT_EQ(app->message.substr(app->message_name_at, app->message_name_size), std::string(c.row));
    EXPECT_STREQ(project->image_file, "dark.png");
    EXPECT_EQ(engine->image_scan.loaded, 1);
    EXPECT_FLOAT_EQ(engine->image_scan.lanes[0][0], 0.2f);
    ASSERT_EQ(std::remove((dir + "/images/" + c.file).c_str()), 0);
  }
  app->SaveSlot(0);
  const std::string saved = Read(app->SlotPath(0));
  EXPECT_NE(saved.find("\nimage_file dark.png\n"), std::string::npos);
  EXPECT_EQ(saved.find("\nend\n"), saved.size() - 5) << "one end line, the last";
}

}  // namespace
}  // namespace fent
