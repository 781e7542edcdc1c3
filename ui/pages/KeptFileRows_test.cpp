// The sample and picture lists as a user with a fuller card meets them,
// drawn through the App on the handheld's 640x480 screen and at 1024x768: a
// name the project keeps but that is not in use is one row whose word,
// "(MISSING)" or "(UNREADABLE)", and CURRENT tag are read whole in one
// column and in several, the name giving way first; once a sound file is
// back at the name the list shows it once, with no word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/FileUtil.h"
#include "core/io/WavTestFixture.h"
#include "core/io/WavWriter.h"
#include "core/registry/EngineRegistry.h"
#include "tests/support/TestImages.h"
#include "ui/app/AppTestFixture.h"
#include "ui/app/ButtonId.h"
#include "ui/canvas/TextRecorder.h"
#include "ui/pages/RecordedScreen.h"

namespace fent {
namespace {

using canvas_testing::TextRecorder;
using Size = pagetest::ScreenSize;

class KeptFileRowsTest : public ::testing::Test, public AppFixture {
 protected:
  void SetUp() override {
    if (testfonts::RealFontFolder().empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
    ASSERT_TRUE(screen_.fonts_ok);
    ASSERT_TRUE(CreateDirectories(dir + "/samples"));
    ASSERT_TRUE(CreateDirectories(dir + "/images"));
    PutModule(8, FindEngine("sampler"));
    app->custom_layout = nullptr;
  }

  void WriteWav(const std::string& name) {
    std::vector<float> data(2 * 480, 0.25f);
    WavWriter w;
    ASSERT_TRUE(w.Open(dir + "/samples/" + name, 2, 16, 48000));
    w.Write(data.data(), 480);
    ASSERT_TRUE(w.Close());
  }
  void WritePicture(const std::string& name) {
    std::vector<uint8_t> pixels(40 * 20, 128);
    ASSERT_TRUE(WriteTestPng(dir + "/images/" + name, pixels.data(), 40, 20, 1));
  }
  void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // The texts the list draws (from its title on; the page beneath names
  // the file too) that start with prefix.
  std::vector<TextRecorder::Drawn> Starting(const std::string& prefix) const {
    std::vector<TextRecorder::Drawn> found;
    bool in_list = false;
    for (const auto& d : screen_.recorder.drawn) {
      in_list = in_list || d.text == app->list.title;
      if (in_list && d.text.rfind(prefix, 0) == 0) found.push_back(d);
    }
    return found;
  }
  const TextRecorder::Drawn* Exactly(const std::string& text) const {
    for (const auto& d : screen_.recorder.drawn) {
      if (d.text == text) return &d;
    }
    return nullptr;
  }

  pagetest::RecordedScreen screen_;
};

TEST_F(KeptFileRowsTest, TheKeptRowsWordAndCurrentTagStayWholeAndTheNameGivesWay) {
  const std::string long_stem(59, 'W');  // the widest letter: 63 bytes with the extension
  const struct {
    bool picture;
    const char* name;
    int others;  // files beside it: one column, or several
  } cases[] = {
      {false, "glass_bell.wav", 10}, {false, "glass_bell.wav", 45}, {false, "glass_bell.wav", 2},
      {true, "horizon.png", 11},     {true, "horizon.png", 2},
  };
  for (const auto& c : cases) {
    for (const std::string& name : {std::string(c.name), long_stem + (c.picture ? ".png" : ".wav")}) {
      for (const FileFault::Kind kind : {FileFault::kMissing, FileFault::kUnreadable}) {
        const std::string folder = dir + (c.picture ? "/images/" : "/samples/");
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(CreateDirectories(folder));
        for (int i = 0; i < c.others; ++i) {
          char other[32];
          std::snprintf(other, sizeof other, c.picture ? "pic_%02d.png" : "take_%02d.wav", i);
          if (c.picture) WritePicture(other);
          else WriteWav(other);
        }
        if (kind == FileFault::kUnreadable) {
          // Ten bytes of text as a sample, 3 kB of noise as a picture.
          std::string bytes = "hello bell";
          if (c.picture) {
            bytes.clear();
            uint32_t seed = 7;
            for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24));
          }
          WriteBytes(folder + name, bytes);
        }
        const std::string word = kind == FileFault::kMissing ? "  (MISSING)" : "  (UNREADABLE)";
        auto open = [&] {
          if (c.picture) {
            app->SetPage(kImage);
            app->OpenImagePicker();
          } else {
            app->SelectVoice(8);
            app->SetPage(kVoice);
            app->OpenSamplePicker(8);
          }
          ASSERT_TRUE(app->list.open);
        };
        SCOPED_TRACE(name + word + " beside " + std::to_string(c.others));
        if (c.picture) {
          CopyText(project->image_file, name.c_str());
          app->ReloadProjectImage();
        } else {
          CopyText(project->track_sample[8], name.c_str());
          app->ReloadVoiceSamples();
        }
        open();
        ASSERT_EQ(app->list.ColumnCount() > 1, c.others > 9);
        for (const bool moved : {false, true}) {
          if (moved) app->list.Navigate(kUp);  // the highlight off the kept row
          for (Size size : pagetest::kScreenSizes) {
            SCOPED_TRACE(std::to_string(size.width) + (moved ? " moved" : ""));
            screen_.Frame(*app, size);
            // One row names the file, and it ends in the word, whole.
            const std::vector<TextRecorder::Drawn> rows = Starting(name.substr(0, 1));
            ASSERT_EQ(rows.size(), 1u);
            const std::string& text = rows[0].text;
            ASSERT_GT(text.size(), word.size());
            EXPECT_EQ(text.substr(text.size() - word.size()), word);
            // Before it, the whole name or a cut of it with the mark.
            const std::string shown = text.substr(0, text.size() - word.size());
            if (shown != name) {
              ASSERT_EQ(shown.back(), '.');
              EXPECT_EQ(name.rfind(shown.substr(0, shown.size() - 1), 0), 0u) << shown;
            }
            if (c.others > 9 || name.size() > 40) EXPECT_NE(shown, name) << "too long for its column";
            // The CURRENT tag is drawn whole beside it, neither over the other.
            const TextRecorder::Drawn* tag = Exactly("CURRENT");
            ASSERT_NE(tag, nullptr);
            EXPECT_FALSE(rows[0].clipped);
            EXPECT_LE(rows[0].x1, tag->x0);
            EXPECT_GE(tag->y1, rows[0].y0);
            EXPECT_LE(tag->y0, rows[0].y1);  // on the same row
          }
        }
        app->CloseList(false);

        // A sound file back at the name: one row, no word.
        if (c.picture) WritePicture(name);
        else WriteWav(name);
        open();
        for (Size size : pagetest::kScreenSizes) {
          SCOPED_TRACE(std::to_string(size.width) + " put back");
          screen_.Frame(*app, size);
          const std::vector<TextRecorder::Drawn> rows = Starting(name.substr(0, 1));
          ASSERT_EQ(rows.size(), 1u);
          EXPECT_EQ(rows[0].text.find("(MISSING)"), std::string::npos) << rows[0].text;
          EXPECT_EQ(rows[0].text.find("(UNREADABLE)"), std::string::npos) << rows[0].text;
          EXPECT_TRUE(screen_.recorder.Drew("CURRENT"));
        }
        EXPECT_FALSE(c.picture ? app->ImageFault().Any() : app->VoiceSampleFault(8).Any());
        app->CloseList(false);
        std::remove((folder + name).c_str());
      }
    }
  }
}

// Where the pages have little room, an unreadable sample's word is still
// read whole and its reason beside it: the MIX strip's foot (two short
// lines under the word) and the RACK detail's MODEL line.
TEST_F(KeptFileRowsTest, TheMixStripAndRackDetailSayUnreadableAndWhyWithinTheirRoom) {
  PutModule(9, TestModuleIndex(false));  // V9 the only sampler on the MIX page
  auto wav = [](uint32_t code, uint32_t rate) {
    const wavtest::Bytes b = wavtest::SimpleWav(code, 1, rate, 16, wavtest::Bytes(64, 0));
    return std::string(b.begin(), b.end());
  };
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"hello bell", "not a WAV file"},
      {std::string("RIFF\x24\x10\x00\x00WAVEfmt ", 16), "cut short"},
      {wav(1, 500), "unsupported sample rate"},
      {wav(2, 48000), "unsupported WAV format"},
  };
  const std::string name = std::string(59, 'W') + ".wav";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    WriteBytes(dir + "/samples/" + name, c.bytes);
    CopyText(project->track_sample[8], name.c_str());
    app->ReloadVoiceSamples();
    ASSERT_EQ(app->VoiceSampleFault(8).reason, c.reason);
    for (Size size : pagetest::kScreenSizes) {
      SCOPED_TRACE(size.width);
      const float scale = static_cast<float>(size.width) / 640.0f;
      auto device = [&](float x) { return static_cast<int>(x * scale); };
      app->SetPage(kMix);
      screen_.Frame(*app, size);
      // V9's strip spans 420 to 468.5; the word and the reason's lines lie
      // inside it, the reason read whole across its lines.
      std::string reason;
      bool word = false;
      for (const auto& d : screen_.recorder.drawn) {
        if (d.x0 < device(412) || d.x1 > device(470) || d.y0 < device(420)) continue;
        if (d.text == "UNREADABLE") {
          word = true;
          continue;
        }
        if (word) reason += (reason.empty() ? "" : " ") + d.text;
        EXPECT_GE(d.x0, device(420) - 1) << d.text;
        EXPECT_LE(d.x1, device(468.5f) + 1) << d.text;
        EXPECT_LE(d.y1, device(452) + 1) << d.text;
      }
      EXPECT_TRUE(word);
      EXPECT_EQ(reason, c.reason);
      app->rack_tile = 8;
      app->SetPage(kRack);
      screen_.Frame(*app, size);
      EXPECT_TRUE(screen_.recorder.Drew("SAMPLE UNREADABLE"));
      const std::string why = std::string("(") + c.reason + ")";
      bool found = false;
      for (const auto& d : screen_.recorder.drawn) {
        if (d.text != why) continue;
        found = true;
        EXPECT_GE(d.x0, device(418)) << d.text;
        EXPECT_LE(d.x1, device(632)) << d.text;
      }
      EXPECT_TRUE(found) << why;
    }
  }
}

// The IMAGE page's picture box says what became of the picture the project
// names: NOT FOUND where nothing stands at the name, and where a file stands
// that cannot be read, CAN'T READ with the reader's reason, so the user does
// not look for a file that is there.
TEST_F(KeptFileRowsTest, TheImageBoxSaysNotFoundOnlyWhereNothingStands) {
  const struct {
    const char* what;
    const char* bytes;  // null: nothing at the name
    const char* box;
  } cases[] = {
      {"nothing at the name", nullptr, "NOT FOUND: horizon.png"},
      {"text at the name", "this is not a picture\n", "CAN'T READ horizon.png (not a PNG or JPG)"},
      {"an empty file at the name", "", "CAN'T READ horizon.png (empty file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((dir + "/images/horizon.png").c_str());
    if (c.bytes != nullptr) WriteBytes(dir + "/images/horizon.png", c.bytes);
    CopyText(project->image_file, "horizon.png");
    app->ReloadProjectImage();
    app->SetPage(kImage);
    app->message.clear();  // the load's own message says the same words in the bar
    for (Size size : pagetest::kScreenSizes) {
      SCOPED_TRACE(size.width);
      screen_.Frame(*app, size);
      EXPECT_TRUE(screen_.recorder.Drew(c.box));
      // One box line, never the other words beside it.
      int lines = 0;
      for (const auto& d : screen_.recorder.drawn) {
        if (d.text.rfind("NOT FOUND: ", 0) == 0 || d.text.rfind("CAN'T READ ", 0) == 0) {
          ++lines;
          EXPECT_EQ(d.text, c.box);
        }
      }
      EXPECT_EQ(lines, 1);
    }
  }
}

}  // namespace
}  // namespace fent
