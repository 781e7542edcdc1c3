// Names the user gives, drawn through the App on the handheld's 640x480
// screen and at 1024x768: a UTF-8 name is cut between two characters with a
// mark, and a long project name, missing picture name or message is
// shortened with a mark so that it stays inside its box and the status boxes
// stay readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/io/FileUtil.h"
#include "core/io/MixRecorder.h"
#include "core/io/WavWriter.h"
#include "core/registry/EngineRegistry.h"
#include "ui/app/AppTestFixture.h"
#include "ui/app/ButtonId.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "ui/canvas/TextRecorder.h"
#include "ui/pages/RecordedScreen.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"

namespace fent {
namespace {

using canvas_testing::TextRecorder;

using Size = pagetest::ScreenSize;
constexpr const auto& kSizes = pagetest::kScreenSizes;

// True when text is whole UTF-8: every lead byte has all its continuation
// bytes and no continuation byte stands alone.
bool WholeUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int more = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0 || i + more >= text.size()) return false;  // a stray or cut-off sequence
    for (int k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += 1 + more;
  }
  return true;
}

class LongNamesTest : public ::testing::Test, public AppFixture {
 protected:
  void SetUp() override {
    if (testfonts::RealFontFolder().empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
    ASSERT_TRUE(screen_.fonts_ok);
    app->custom_layout = nullptr;
  }
  const TextRecorder& Frame(Size size) { return screen_.Frame(*app, size); }
  // The one drawn text that starts with the prefix.
  const TextRecorder::Drawn* Starting(const std::string& prefix) const {
    const TextRecorder::Drawn* found = nullptr;
    for (const auto& d : recorder_.drawn) {
      if (d.text.rfind(prefix, 0) == 0) {
        EXPECT_EQ(found, nullptr) << "two texts start with " << prefix;
        found = &d;
      }
    }
    return found;
  }
  // A logical x on the target's pixels (the pixel it falls in).
  int Device(float x) const { return static_cast<int>(std::floor(x * canvas_.Scale() + canvas_.OffsetX())); }
  // The drawn text lies unclipped between the logical x edges.
  void ExpectWithin(const TextRecorder::Drawn& d, float left, float right) const {
    EXPECT_FALSE(d.clipped) << d.text;
    EXPECT_GE(d.x0, Device(left)) << d.text;
    EXPECT_LE(d.x1, Device(right) + 1) << d.text;
  }

  pagetest::RecordedScreen screen_;
  Canvas& canvas_ = screen_.canvas;
  TextRecorder& recorder_ = screen_.recorder;
};

TEST_F(LongNamesTest, AUtf8SampleNameIsCutBetweenCharactersInTheVoicesNameBox) {
  ASSERT_TRUE(CreateDirectories(dir + "/samples"));
  // "ÄÖÜäöüß" three times: 21 characters, 42 bytes before the extension.
  std::string stem;
  for (int k = 0; k < 3; ++k) stem += "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";
  const std::string name = stem + ".wav";
  {
    std::vector<float> data(2 * 4800, 0.25f);
    WavWriter w;
    ASSERT_TRUE(w.Open(dir + "/samples/" + name, 2, 16, 48000));
    w.Write(data.data(), 4800);
    ASSERT_TRUE(w.Close());
  }
  PutModule(8, FindEngine("sampler"));
  ASSERT_TRUE(app->LoadSample(8, name));
  app->SelectVoice(8);
  app->SetPage(kVoice);
  // Fifteen characters and the mark.
  const std::string shown = stem.substr(0, 30) + ".";
  for (Size size : kSizes) {
    SCOPED_TRACE(size.width);
    Frame(size);
    const TextRecorder::Drawn* box = Starting("\xC3\x84\xC3\x96\xC3\x9C");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, shown);
    EXPECT_TRUE(WholeUtf8(box->text));
    ExpectWithin(*box, 226, 448);  // the model box
  }
}

TEST_F(LongNamesTest, TheLongestProjectNameEndsInAMarkInsideTheRackPanel) {
  const std::string name(23, 'W');  // the widest letter, as many as the field takes
  CopyText(project->name, name.c_str());
  ASSERT_EQ(std::string(project->name), name);
  app->SetPage(kRack);
  for (Size size : kSizes) {
    SCOPED_TRACE(size.width);
    Frame(size);
    const TextRecorder::Drawn* shown = Starting("WWW");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text.back(), '.');
    EXPECT_EQ(name.rfind(shown->text.substr(0, shown->text.size() - 1), 0), 0u);
    ExpectWithin(*shown, 108, 398);  // the transport panel's right border
  }
  // A name that fits is shown whole.
  CopyText(project->name, "SUNDAY");
  Frame(kSizes[0]);
  EXPECT_TRUE(recorder_.Drew("SUNDAY"));
}

// The SYS page's SLOT row names the project a slot holds: the longest name
// ends in a mark inside the row's box, clear of the SLOT label.
TEST_F(LongNamesTest, TheLongestNameOfASlotsProjectEndsInAMarkInsideItsRow) {
  const std::string name(23, 'W');
  CopyText(project->name, name.c_str());
  app->SaveSlot(6);
  ASSERT_EQ(app->message, "SAVED TO SLOT 07");
  app->current_slot = 6;
  app->SetPage(kSys);
  for (Size size : kSizes) {
    SCOPED_TRACE(size.width);
    Frame(size);
    const TextRecorder::Drawn* shown = Starting("07 W");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text.back(), '.');
    EXPECT_EQ(("07 " + name).rfind(shown->text.substr(0, shown->text.size() - 1), 0), 0u);
    ExpectWithin(*shown, 16, 204);  // the SLOT row
    const TextRecorder::Drawn* label = Starting("SLOT");
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->x1, shown->x0);
  }
  // A name that fits is shown whole.
  CopyText(project->name, "SUNDAY");
  app->SaveSlot(6);
  app->SetPage(kSys);
  Frame(kSizes[0]);
  EXPECT_TRUE(recorder_.Drew("07 SUNDAY"));
}

TEST_F(LongNamesTest, ALongMissingPictureNameFitsTheImageHeaderAndThePictureBox) {
  std::string name;
  for (int i = 0; i < 57; ++i) name += static_cast<char>('a' + i % 26);
  name += ".png";
  ASSERT_EQ(name.size(), 61u);
  CopyText(project->image_file, name.c_str());
  app->SetPage(kImage);
  for (Size size : kSizes) {
    SCOPED_TRACE(size.width);
    Frame(size);
    const TextRecorder::Drawn* header = Starting("abcdef");
    ASSERT_NE(header, nullptr);
    const std::string tag = ".  (MISSING)";
    ASSERT_GE(header->text.size(), tag.size());
    EXPECT_EQ(header->text.substr(header->text.size() - tag.size()), tag);
    ExpectWithin(*header, 90, 424);  // the IMAGE panel
    const TextRecorder::Drawn* line = Starting("NOT FOUND: ");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text.back(), '.');
    ExpectWithin(*line, 18, 354);  // the picture box
  }
}

// A message too long for the room left of the status boxes, while a mix
// recording and live recording run: it ends in a mark before the first box,
// and every box is drawn whole beside it.
TEST_F(LongNamesTest, AMessageTooLongForTheBarEndsInAMarkBeforeTheStatusBoxes) {
  recorder = std::make_unique<MixRecorder>();
  MakeApp();
  app->custom_layout = nullptr;
  app->ToggleMixRecording();
  ASSERT_TRUE(recorder->recording.load());
  engine->live_record.store(true);
  // A message naming a file keeps its words and shortens the name; any
  // other message too long for the bar ends in the mark.
  const std::string sample(56, 'S');
  const std::string words = " IS CUT SHORT - 0.1 S LOADED";
  const std::string message = sample + ".wav" + words;
  for (const bool named : {true, false}) {
    for (int page : {kRack, kSys}) {
      app->SetPage(page);
      for (Size size : kSizes) {
        SCOPED_TRACE(std::string(named ? "named " : "plain ") + std::to_string(size.width));
        if (named) app->ShowMessage("", sample + ".wav", words);
        else app->ShowMessage(message);
        EXPECT_EQ(app->message, message);
        Frame(size);
        const TextRecorder::Drawn* shown = Starting("SSSS");
        ASSERT_NE(shown, nullptr);
        if (named) {
          ASSERT_GT(shown->text.size(), words.size());
          EXPECT_EQ(shown->text.substr(shown->text.size() - words.size() - 1), "." + words);
        } else {
          EXPECT_EQ(shown->text.back(), '.');
        }
        EXPECT_LT(shown->text.size(), message.size());
        int first_box = 1 << 30;
        for (const std::string box : {"REC 00:00", "LIVE REC", "120.0 BPM", "PAT 01"}) {
          SCOPED_TRACE(box);
          const auto it = std::find_if(recorder_.drawn.begin(), recorder_.drawn.end(),
                                       [&](const TextRecorder::Drawn& d) { return d.text == box; });
          ASSERT_NE(it, recorder_.drawn.end());
          first_box = std::min(first_box, it->x0);
        }
        // The message's plate reaches 12 past its text.
        EXPECT_LE(shown->x1 + static_cast<int>(12.0f * canvas_.Scale()), first_box + 1);
      }
    }
  }
  app->ToggleMixRecording();
}

// The shortening itself: whole characters only, the mark, and a text that
// fits left as it is.
TEST_F(LongNamesTest, FitTextWithDotCutsWholeUtf8Characters) {
  const std::string umlauts = "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";
  const std::vector<std::string> texts = {umlauts + umlauts + umlauts,
                                          std::string("\xE2\x82\xAC") + "UROS AND MORE EUROS",
                                          "plain ascii name that is long"};
  for (const std::string& text : texts) {
    for (float width : {20.0f, 37.0f, 55.0f, 80.0f}) {
      const std::string cut = FitTextWithDot(canvas_, kFontMono, text, 9.0f, width);
      SCOPED_TRACE(cut);
      EXPECT_TRUE(WholeUtf8(cut));
      ASSERT_GE(cut.size(), 2u);
      EXPECT_EQ(cut.back(), '.');
      EXPECT_EQ(text.rfind(cut.substr(0, cut.size() - 1), 0), 0u);
      EXPECT_LE(canvas_.MeasureText(kFontMono, cut, 9.0f), width);
    }
  }
  EXPECT_EQ(FitTextWithDot(canvas_, kFontMono, umlauts, 9.0f, 400.0f), umlauts);
}

}  // namespace
}  // namespace fent
