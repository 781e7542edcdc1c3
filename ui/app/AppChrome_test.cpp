#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/project/SharedValue.h"
#include "ui/app/AppTestFixture.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"

namespace fent {
namespace {

class AppChromeTest : public ::testing::Test, public AppFixture {
 protected:
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : app->StatusBoxes()) texts.push_back(box.text);
    return texts;
  }
  std::vector<std::string> HintTexts() {
    std::vector<std::string> texts;
    for (const auto& [key, action] : app->HintPairs()) texts.push_back(key + " " + action);
    return texts;
  }
};

TEST_F(AppChromeTest, StatusBoxesRightToLeft) {
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"CPU 0%", "MIDI -", "120.0 BPM", "PAT 01"}));
  engine->queued_pattern.store(1);
  engine->external_clock.store(true);
  engine->cpu_load.store(0.916f);
  engine->live_record.store(true);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"CPU 91%", "MIDI -", "LIVE REC", "120.0 BPM EXT", "PAT 01>"}));
  EXPECT_EQ(app->StatusBoxes()[0].text_colour, 0xFFFF4D6Du);  // load above 0.85 in red
  project->song_mode = 1;
  engine->song_row.store(4);
  EXPECT_EQ(BoxTexts().back(), "SONG 05");
  engine->cpu_load.store(std::nanf(""));  // a load figure that is not a number reads as 0
  EXPECT_EQ(BoxTexts()[0], "CPU 0%");
}

// A message shows in the status bar and leaves the page as it was, short or
// long, on the pages with the widest and narrowest tags.
TEST_F(AppChromeTest, AMessageSitsInTheStatusBarAndLeavesThePageAlone) {
  const std::string fonts = testfonts::RealFontFolder();
  if (fonts.empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
  Canvas canvas;
  ASSERT_TRUE(canvas.LoadFonts(fonts));
  app->custom_layout = nullptr;
  std::vector<uint32_t> plain(640 * 480), shown(640 * 480);
  auto frame = [&](std::vector<uint32_t>& pixels) {
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    app->Draw(canvas);
  };
  for (int page : {kVoice, kImage, kSys}) {
    for (const std::string message :
         {"V2 IS NOW RINGS", "CAN'T READ a_sample_with_a_rather_long_name_indeed.wav (can't open)"}) {
      SCOPED_TRACE(message);
      app->SetPage(page);
      app->message.clear();
      app->message_timer = 0.0f;
      frame(plain);
      app->ShowMessage(message);
      frame(shown);
      EXPECT_NE(plain, shown);  // it shows
      const size_t page_top = 27 * 640;
      EXPECT_TRUE(std::equal(plain.begin() + page_top, plain.end() - 25 * 640, shown.begin() + page_top))
          << "page " << page;
    }
  }
}

TEST_F(AppChromeTest, TitleAndPageTag) {
  EXPECT_EQ(app->StatusTitle(), "FENTROLA // UNTITLED");
  PutModule(2, TestModuleIndex(false));
  app->selected_voice = 2;
  app->page = kSeq;
  EXPECT_EQ(app->StatusTitle(), "FENTROLA // V3 TESTMOD");
  EXPECT_EQ(app->PageTagColour(), 0xFFF6C945u);
  app->page = kVoice;
  EXPECT_EQ(app->PageTagColour(), 0xFF123456u);
  app->page = kMod;
  EXPECT_EQ(app->PageTagColour(), 0xFFF6C945u);  // no plug-in: amber
}

TEST_F(AppChromeTest, HintsFollowTheFirstStateThatApplies) {
  layout = {Make(kCtlRackTile, 0, 0, 10, 10)};
  app->RebuildControls();
  EXPECT_EQ(HintTexts()[0], "A OPEN");
  EXPECT_TRUE(app->HelpHintShown());
  app->page = kSys;
  layout = {Make(kCtlSysRow, 5, 0, 10, 10)};  // TEMPO: A does nothing there
  app->RebuildControls();
  EXPECT_EQ(HintTexts(), (std::vector<std::string>{"A+DPAD CHANGE", "B BACK"}));
  app->lock_page_open = true;
  layout = {Make(kCtlLockRow, 1, 0, 10, 10)};  // the step's velocity
  app->RebuildControls();
  EXPECT_EQ(HintTexts(), (std::vector<std::string>{"A+DPAD CHANGE", "B CLOSE"}));
  app->OpenList("V1  MODULE   (+ = PLUGIN)", {"X", "Y"}, 0, 0, nullptr);
  EXPECT_EQ(HintTexts(), (std::vector<std::string>{"DPAD CHOOSE", "A LOAD", "B CANCEL"}));
  EXPECT_FALSE(app->HelpHintShown());
  app->CloseList(false);
  app->OpenList("LFO 1  SHAPE", {"X", "Y"}, 0, 0, [](int) {});
  EXPECT_EQ(HintTexts()[0], "DPAD CHOOSE (PLAYS LIVE)");
  app->CloseList(false);
  app->OpenList("LFO 1  SHAPE", {"X"}, 0, 0, [](int) {});
  EXPECT_EQ(HintTexts(), (std::vector<std::string>{"A KEEP", "B CANCEL"}));  // one row: nothing to move to
  app->help_open = true;
  EXPECT_EQ(HintTexts(), (std::vector<std::string>{"B CLOSE HELP"}));
  app->Confirm("SURE?", [] {});
  EXPECT_EQ(HintTexts(), (std::vector<std::string>{"A CONFIRM", "B CANCEL"}));
  EXPECT_FALSE(app->HelpHintShown());
}

TEST_F(AppChromeTest, MessageFadesOverItsLastThirdOfASecond) {
  app->ShowMessage("HELLO");
  EXPECT_FLOAT_EQ(app->message_timer, 2.2f);
  app->Update(2.0f);
  EXPECT_GT(app->message_timer, 0.0f);
  app->Update(0.3f);
  EXPECT_LE(app->message_timer, 0.0f);
}

// Every overlay drawn at once, on small and odd targets, with no fonts
// loaded (text falls back to bars) and with a 999-row list.
TEST_F(AppChromeTest, WholeFrameDrawsWithEveryOverlay) {
  std::vector<std::string> rows;
  for (int i = 0; i < 999; ++i) rows.push_back("ROW " + std::to_string(i) + std::string(300, 'W'));
  app->OpenList("BIG", rows, 998, 0xFF00FF00u, nullptr);
  app->help_open = true;
  app->lock_page_open = true;
  app->Confirm("A VERY LONG QUESTION THAT DOES NOT FIT THE DIALOG AT ALL, NOT EVEN CLOSE", [] {});
  app->ShowMessage("SAVED TO SLOT 01");
  Canvas canvas;
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{640, 480}, {320, 200}, {1280, 720}}) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
    canvas.SetTarget(pixels.data(), w, h, w);
    app->Draw(canvas);
    // The status bar was painted: the top-left pixel is no longer black.
    EXPECT_NE(pixels[static_cast<size_t>(h / 2) * w + w / 2], 0u) << w << "x" << h;
  }
}

}  // namespace
}  // namespace fent
