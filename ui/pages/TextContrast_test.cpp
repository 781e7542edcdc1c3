// Every text the interface draws must be readable against what lies behind
// it: at least 3:1 in relative luminance contrast. The canvas tells a probe
// of each text before drawing it; the probe takes the commonest colour under
// the text's line as its background and the text colour blended by its alpha
// as its foreground. The frames are those of the whole screenshot tour (every
// page, overlay, list, help and dialog), plus the scenes where a page's text
// meets its busiest background: a full-scale sample under the sample panel's
// labels, a picture that went missing. Needs the interface fonts
// (scripts/fonts.sh); skipped without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/io/WavWriter.h"
#include "ui/app/AppTestFixture.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "ui/shots/ShotScenes.h"
#include "ui/widgets/Palette.h"

namespace fent {
namespace {

constexpr double kMinContrast = 3.0;

double Channel(uint32_t c, int shift) {
  const double v = static_cast<double>((c >> shift) & 0xFFu) / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t c) { return 0.2126 * Channel(c, 16) + 0.7152 * Channel(c, 8) + 0.0722 * Channel(c, 0); }

double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

uint32_t Blend(uint32_t fg, uint32_t bg, float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const float f = static_cast<float>((fg >> shift) & 0xFFu), b = static_cast<float>((bg >> shift) & 0xFFu);
    out |= static_cast<uint32_t>(std::lround(b + (f - b) * a)) << shift;
  }
  return out;
}

struct Finding {
  std::string scene, text;
  uint32_t colour, background;
  double ratio;
};

class ContrastProbe : public TextProbe {
 public:
  std::string scene;
  std::vector<Finding> low;
  std::set<std::pair<uint32_t, uint32_t>> pairs;  // (shown colour, background) seen
  int texts = 0;
  std::vector<std::string> drawn;  // every text, in order

  void BeforeText(const Canvas& canvas, const std::string& text, uint32_t colour, float alpha, int x0, int y0,
                  int x1, int y1) override {
    if (text.find_first_not_of(' ') == std::string::npos) return;
    std::map<uint32_t, int> counts;
    for (int i = y0; i < y1; ++i) {
      for (int j = x0; j < x1; ++j) ++counts[canvas.Pixels()[static_cast<size_t>(i) * canvas.Stride() + j] | 0xFF000000u];
    }
    uint32_t background = 0;
    int most = -1;
    for (const auto& [c, n] : counts) {
      if (n > most) most = n, background = c;
    }
    const uint32_t shown = Blend(colour, background, alpha);
    ++texts;
    drawn.push_back(text);
    pairs.insert({shown, background});
    const double ratio = Contrast(shown, background);
    if (ratio < kMinContrast) low.push_back({scene, text, colour, background, ratio});
  }
};

std::string Describe(const std::vector<Finding>& low) {
  std::string out;
  for (const Finding& f : low) {
    char line[256];
    std::snprintf(line, sizeof line, "%s: \"%s\" %08X on %06X = %.2f:1\n", f.scene.c_str(), f.text.c_str(),
                  static_cast<unsigned>(f.colour), static_cast<unsigned>(f.background & 0xFFFFFFu), f.ratio);
    out += line;
  }
  return out;
}

// The measure itself, on palette pairs the pages use: the figures the
// legends were found at (track on panel 1.64:1, dim text on panel 4.2:1)
// and what the texts read at now.
TEST(TextContrast, PalettePairsMeasureAsExpected) {
  const struct {
    const char* name;
    uint32_t text, background;
    double ratio;
  } cases[] = {
      {"track on panel (no longer used for text)", kColTrack, kColPanel, 1.64},
      {"track on box", kColTrack, kColBox, 1.45},
      {"dim text on panel", kColDimText, kColPanel, 4.23},
      {"dim text on bar (footer actions)", kColDimText, kColBar, 4.44},
      {"dim text on box", kColDimText, kColBox, 3.75},
      {"dim text on background", kColDimText, kColBackground, 4.58},
      {"text on box (footer keys)", kColText, kColBox, 11.91},
      {"background on amber (message)", kColBackground, kColAmber, 12.27},
      {"red on panel (missing picture)", kColRed, kColPanel, 5.55},
  };
  for (const auto& c : cases) EXPECT_NEAR(Contrast(c.text, c.background), c.ratio, 0.01) << c.name;
}

class TextContrastTest : public ::testing::Test, public AppFixture {
 protected:
  void SetUp() override {
    const std::string fonts = testfonts::RealFontFolder();
    if (fonts.empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
    ASSERT_TRUE(canvas_.LoadFonts(fonts));
    app->custom_layout = nullptr;  // the real pages
    pixels_.assign(640 * 480, 0);
    canvas_.SetTextProbe(&probe_);
  }

  void DrawScene(const std::string& name) {
    probe_.scene = name;
    canvas_.SetTarget(pixels_.data(), 640, 480, 640);
    app->Draw(canvas_);
  }

  Canvas canvas_;
  std::vector<uint32_t> pixels_;
  ContrastProbe probe_;
};

TEST_F(TextContrastTest, EveryTextOfTheScreenshotTourReadsAtThreeToOne) {
  app->LoadStartupState();
  ArmShots(*app);
  const ShotScene* table = ShotSceneTable();
  for (int k = 0; k < kShotSceneCount; ++k) {
    ApplyShotScene(*app, table[k].page, table[k].voice, table[k].kind);
    app->Update(0.05f);
    DrawScene(table[k].name);
  }
  EXPECT_GT(probe_.texts, 2000);  // the tour drew its pages' texts at all
  EXPECT_TRUE(probe_.low.empty()) << Describe(probe_.low);
}

TEST_F(TextContrastTest, SamplePanelLabelsTheSamplerQuestionAndAMissingPictureRead) {
  // A take that fills the panel from edge to edge.
  std::filesystem::create_directories(dir + "/samples");
  {
    WavWriter w;
    ASSERT_TRUE(w.Open(dir + "/samples/LOUD.wav", 2, 24, 48000));
    std::vector<float> frames(2 * 48000 * 4);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = (i / 2) % 40 < 20 ? 1.0f : -1.0f;
    w.Write(frames.data(), static_cast<int>(frames.size() / 2));
    w.Close();
  }
  PutModule(9, FindEngine("sampler"));
  ASSERT_TRUE(app->LoadSample(9, "LOUD.wav"));
  app->SelectVoice(9);
  app->SetPage(kVoice);
  DrawScene("sampler full scale");

  // The question before the sampler is replaced: one line inside the
  // dialog's 420-wide panel.
  app->OpenEnginePicker(9);
  ASSERT_TRUE(app->list.open);
  app->list.selection = (app->list.initial + 1) % app->list.Count();
  app->CloseList(true);
  ASSERT_FALSE(app->confirm_prompt.empty());
  EXPECT_LE(canvas_.MeasureText(kFontSemiBold, app->confirm_prompt, 16), 400.0f) << app->confirm_prompt;
  DrawScene("sampler question");
  app->confirm_prompt.clear();

  CopyText(project->image_file, "horizon.png");  // named, but not in the folder
  app->SetPage(kImage);
  probe_.drawn.clear();
  DrawScene("image missing");
  EXPECT_TRUE(probe_.low.empty()) << Describe(probe_.low);
  // The name is shown as missing, never as if it were loaded.
  const std::vector<std::string>& d = probe_.drawn;
  EXPECT_NE(std::find(d.begin(), d.end(), "horizon.png  (MISSING)"), d.end());
  EXPECT_NE(std::find(d.begin(), d.end(), "NOT FOUND: horizon.png"), d.end());
  EXPECT_EQ(std::find(d.begin(), d.end(), "horizon.png"), d.end());
}

// Remembers each text's ink (the pixels its glyphs changed) so that, once the
// page is drawn, a text something was painted over shows.
class CutProbe : public TextProbe {
 public:
  struct Ink {
    std::string text;
    std::vector<std::pair<size_t, uint32_t>> pixels;  // index, value after the text
  };
  std::vector<Ink> inks;

  void BeforeText(const Canvas& canvas, const std::string&, uint32_t, float, int x0, int y0, int x1,
                  int y1) override {
    before_.clear();
    for (int i = y0; i < y1; ++i)
      for (int j = x0; j < x1; ++j) before_.push_back(canvas.Pixels()[static_cast<size_t>(i) * canvas.Stride() + j]);
  }
  void AfterText(const Canvas& canvas, const std::string& text, int x0, int y0, int x1, int y1) override {
    Ink ink{text, {}};
    size_t k = 0;
    for (int i = y0; i < y1; ++i) {
      for (int j = x0; j < x1; ++j, ++k) {
        const size_t at = static_cast<size_t>(i) * canvas.Stride() + j;
        if (k < before_.size() && canvas.Pixels()[at] != before_[k]) ink.pixels.push_back({at, canvas.Pixels()[at]});
      }
    }
    if (!ink.pixels.empty()) inks.push_back(std::move(ink));
  }

 private:
  std::vector<uint32_t> before_;
};

// No text of a page is cut by what the page draws after it (a row of cells
// over a column head, a window edge through a figure, a bar under a
// number): at most a twentieth of a text's ink may change afterwards, which a
// focus ring's edge crossing a label does not reach.
TEST_F(TextContrastTest, NoPageTextIsPaintedOverByThePageItself) {
  app->LoadStartupState();
  ArmShots(*app);
  CutProbe cut;
  canvas_.SetTextProbe(&cut);
  std::string report;
  const ShotScene* table = ShotSceneTable();
  for (int k = 0; k < kShotSceneCount; ++k) {
    ApplyShotScene(*app, table[k].page, table[k].voice, table[k].kind);
    app->Update(0.05f);
    if (app->list.open || app->help_open || app->recording_open || app->lock_page_open ||
        !app->confirm_prompt.empty())
      continue;
    cut.inks.clear();
    canvas_.SetTarget(pixels_.data(), 640, 480, 640);
    canvas_.Clear(kColBackground);
    app->RebuildControls();
    app->DrawPage(canvas_);
    for (const CutProbe::Ink& ink : cut.inks) {
      size_t changed = 0;
      for (const auto& [at, value] : ink.pixels) changed += pixels_[at] != value;
      if (changed * 20 > ink.pixels.size()) {
        report += std::string(table[k].name) + ": \"" + ink.text + "\" " + std::to_string(changed) + " of " +
                  std::to_string(ink.pixels.size()) + " ink pixels painted over\n";
      }
    }
  }
  EXPECT_TRUE(report.empty()) << report;
}


}  // namespace
}  // namespace fent
