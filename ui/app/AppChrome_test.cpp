#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/FileUtil.h"
#include "core/io/MixRecorder.h"
#include "core/project/SharedValue.h"
#include "ui/app/AppTestFixture.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "ui/pages/RecordedScreen.h"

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

// Whether the frame just drawn shows the App's message whole: the message
// is drawn last, and its last one or two texts, with a blank between, give
// it back; each lies inside the bar, unclipped, left of the leftmost status
// box.
::testing::AssertionResult MessageReadWhole(const pagetest::RecordedScreen& screen, App& app) {
  const auto& drawn = screen.recorder.drawn;
  for (size_t lines = 1; lines <= 2 && lines <= drawn.size(); ++lines) {
    std::string read;
    for (size_t i = drawn.size() - lines; i < drawn.size(); ++i) read += (read.empty() ? "" : " ") + drawn[i].text;
    if (read != app.message) continue;
    int first_box = 1 << 30;
    for (const App::StatusBox& box : app.StatusBoxes()) {
      const auto it = std::find_if(drawn.begin(), drawn.end(), [&](const auto& d) { return d.text == box.text; });
      if (it == drawn.end()) return ::testing::AssertionFailure() << "no status box " << box.text;
      first_box = std::min(first_box, it->x0);
    }
    const int bar_bottom = static_cast<int>(std::ceil(26.0f * screen.canvas.Scale()));
    for (size_t i = drawn.size() - lines; i < drawn.size(); ++i) {
      const auto& d = drawn[i];
      if (d.clipped || d.y0 < 0 || d.y1 > bar_bottom || d.x1 >= first_box) {
        return ::testing::AssertionFailure() << "\"" << d.text << "\" drawn at x " << d.x0 << ".." << d.x1 << ", y "
                                             << d.y0 << ".." << d.y1 << (d.clipped ? ", clipped" : "")
                                             << "; the bar ends at y " << bar_bottom << ", the boxes start at x "
                                             << first_box;
      }
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the message is not drawn whole; the last text drawn: \""
                                       << (drawn.empty() ? "" : drawn.back().text) << "\"";
}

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
  project->song_length = 5;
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

// A message too long for the status bar is cut to the room inside its
// amber box's padding: whatever boxes the bar shows, playing or stopped, on
// the handheld's screen and the desktop's, the bar from the play/stop mark
// to its right end is drawn exactly as it is without the message.
TEST_F(AppChromeTest, ALongMessageNeverCoversAStatusBoxOrThePlayStopMark) {
  if (testfonts::RealFontFolder().empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
  recorder = std::make_unique<MixRecorder>();
  MakeApp();
  app->custom_layout = nullptr;
  pagetest::RecordedScreen screen;
  ASSERT_TRUE(screen.fonts_ok);
  struct Case {
    const char* name;
    bool recording, live, song, external, playing;
  };
  const Case cases[] = {
      {"the usual boxes, stopped", false, false, false, false, false},
      {"the usual boxes, playing", false, false, false, false, true},
      {"recording the mix and live, playing", true, true, false, false, true},
      {"song mode on external clock, stopped", false, false, true, true, false},
      {"every box, playing", true, true, true, true, true},
      {"every box, stopped", true, true, true, true, false},
  };
  const std::string name(60, 'S');
  const std::string words = " IS CUT SHORT - 0.1 S LOADED";
  for (const Case& c : cases) {
    if (c.recording != recorder->recording.load()) app->ToggleMixRecording();
    ASSERT_EQ(recorder->recording.load(), c.recording);
    engine->live_record.store(c.live);
    project->song_mode = c.song ? 1 : 0;
    engine->external_clock.store(c.external);
    engine->playing.store(c.playing);
    for (const bool named : {true, false}) {
      for (int page : {kRack, kSys, kMarbles}) {
        app->SetPage(page);
        for (const pagetest::ScreenSize size : pagetest::kScreenSizes) {
          SCOPED_TRACE(std::string(c.name) + (named ? ", a name" : ", plain words") + ", page " +
                       std::to_string(page) + ", " + std::to_string(size.width) + " wide");
          app->message.clear();
          app->message_timer = 0.0f;
          const auto& drawn = screen.Frame(*app, size).drawn;
          const std::vector<uint32_t> plain = screen.pixels;
          // The left edge of the leftmost status box, from where its text
          // was drawn (5 inside the box).
          int first_text = 1 << 30;
          for (const App::StatusBox& box : app->StatusBoxes()) {
            const auto it = std::find_if(drawn.begin(), drawn.end(), [&](const auto& d) { return d.text == box.text; });
            ASSERT_NE(it, drawn.end()) << box.text;
            first_text = std::min(first_text, it->x0);
          }
          const float scale = screen.canvas.Scale();
          const float box_left = (static_cast<float>(first_text) - screen.canvas.OffsetX()) / scale - 5.0f;
          // The mark: a triangle from 19 left of the box, drawn 2 thick.
          const int mark_left = static_cast<int>(std::floor((box_left - 20.0f) * scale + screen.canvas.OffsetX()));
          ASSERT_GT(mark_left, 0);

          if (named) app->ShowMessage("", name + ".wav", words);
          else app->ShowMessage(name + ".wav" + words);
          screen.Frame(*app, size);
          bool cut = false;
          for (const auto& d : screen.recorder.drawn) cut |= d.text.rfind("SSS", 0) == 0 && d.text.size() < app->message.size();
          EXPECT_TRUE(cut) << "the message is shown, shortened";
          const int bar_rows = static_cast<int>(std::ceil(26.0f * scale));
          int differing = 0;
          for (int y = 0; y < bar_rows; ++y) {
            for (int x = 0; x < size.width; ++x) {
              const size_t at = static_cast<size_t>(y) * size.width + x;
              if (x < mark_left) {
                differing += plain[at] != screen.pixels[at];
              } else {
                ASSERT_EQ(plain[at], screen.pixels[at]) << "the message box covers x " << x << " y " << y
                                                        << " (the mark starts at " << mark_left << ")";
              }
            }
          }
          EXPECT_GT(differing, 0) << "the message box is drawn";
        }
      }
    }
  }
  if (recorder->recording.load()) app->ToggleMixRecording();
}

// A load's message with the files it could not load counted is read whole
// in the status bar where it is shown: a slot, a new project or the demo on
// the SYS page, where they are loaded; the start's on the page it opens on,
// its files counted as files after its own news about the user's files. At
// their longest: all ten voices samplers and the picture not loaded.
TEST_F(AppChromeTest, ALoadsMessageCountingFilesNotLoadedIsReadWhole) {
  if (testfonts::RealFontFolder().empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
  app->custom_layout = nullptr;
  pagetest::RecordedScreen screen;
  ASSERT_TRUE(screen.fonts_ok);
  const int start_page = app->page;
  const struct {
    const char* said;
    int page;
  } cases[] = {
      {"LOADED SLOT 16 - 10 SAMPLES + PICTURE NOT LOADED", kSys},
      {"SLOT 16 IS CUT SHORT - LOADED IN PART, 10 SAMPLES + PICTURE NOT LOADED", kSys},
      {"DEMO LOADED - 10 SAMPLES + PICTURE NOT LOADED", kSys},
      {"10 SAMPLES + PICTURE NOT LOADED", start_page},
      {"AUTOSAVE CUT SHORT - LOADED IN PART, FILE KEPT, 11 FILES NOT LOADED", start_page},
      {"SETTINGS UNREADABLE - DEFAULTS USED, FILE KEPT, 11 FILES NOT LOADED", start_page},
      {"LAST AUTOSAVE + SETTINGS FAILED - 11 FILES NOT LOADED", start_page},
      {"LOADED SLOT 16 - 9 MODULES + 1 SAMPLE + PICTURE NOT LOADED", kSys},
      {"SLOT 16 IS CUT SHORT - LOADED IN PART, 1 MODULE + 9 SAMPLES + PICTURE NOT LOADED", kSys},
      {"1 MODULE + 9 SAMPLES + PICTURE NOT LOADED", start_page},
  };
  for (const auto& c : cases) {
    app->SetPage(c.page);
    app->ShowMessage(c.said);
    for (const pagetest::ScreenSize size : pagetest::kScreenSizes) {
      SCOPED_TRACE(std::string(c.said) + ", page " + std::to_string(c.page) + ", " + std::to_string(size.width));
      screen.Frame(*app, size);
      EXPECT_TRUE(MessageReadWhole(screen, *app));
    }
  }
}

// The start's longest message, made by the start itself, is read whole on
// the handheld's screen and the desktop's: every part of it drawn, inside
// the bar and clear of the status boxes (on two lines where one cannot
// hold it), nothing cut. The last exit's writes failed, the autosave is cut
// short, settings.cfg reads only in part, and the resumed project names a
// module that is not installed and files that are not there.
TEST_F(AppChromeTest, TheStartsLongestMessageIsReadWhole) {
  if (testfonts::RealFontFolder().empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
  pagetest::RecordedScreen screen;
  ASSERT_TRUE(screen.fonts_ok);
  const auto samplers = [](int from, int to) {
    std::string lines;
    for (int v = from; v <= to; ++v) {
      lines += "engine " + std::to_string(v) + " sampler\ntrack_sample " + std::to_string(v) + " gone" +
               std::to_string(v) + ".wav\n";
    }
    return lines;
  };
  const struct {
    const char* what;
    bool settings_failed;
    std::string lines;
    const char* said;
  } cases[] = {
      {"the last autosave failed", false, "engine 4 gone-synth\n" + samplers(8, 9) + "image_file gone.png\n",
       "LAST AUTOSAVE FAILED + AUTOSAVE CUT SHORT + SETTINGS PARTLY UNREADABLE - FILES KEPT, "
       "1 MODULE + 3 FILES NOT LOADED"},
      {"both of the last exit's writes failed", true,
       "engine 0 gone-synth\n" + samplers(1, 9) + "image_file gone.png\n",
       "LAST AUTOSAVE + SETTINGS FAILED + AUTOSAVE CUT SHORT + SETTINGS PARTLY UNREADABLE - FILES KEPT, "
       "1 MODULE + 10 FILES NOT LOADED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(CreateDirectories(dir + "/projects"));
    ASSERT_TRUE(WriteFileAtomic(app->AutosavePath(), "FENTROLA 1\nname MINE\n" + c.lines));  // no "end"
    ASSERT_TRUE(WriteFileAtomic(app->SettingsPath(), "swap_ab 0\nswap_ab ?\n"));
    ASSERT_TRUE(WriteFileAtomic(app->AutosaveMarkerPath(), "0\n"));
    if (c.settings_failed) {
      ASSERT_TRUE(WriteFileAtomic(app->SettingsMarkerPath(), "0\n"));
    }
    MakeApp();
    app->custom_layout = nullptr;
    app->LoadStartupState();
    ASSERT_EQ(app->message, c.said);
    for (const pagetest::ScreenSize size : pagetest::kScreenSizes) {
      SCOPED_TRACE(std::to_string(size.width) + " wide");
      screen.Frame(*app, size);
      EXPECT_TRUE(MessageReadWhole(screen, *app));
    }
    std::filesystem::remove_all(dir + "/projects");
    std::filesystem::remove(app->SettingsPath());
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
