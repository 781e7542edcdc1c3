// Every text the interface draws must be readable against what lies behind
// it: at least 3:1 in relative luminance contrast. The canvas tells a probe
// of each text before drawing it; the probe takes the commonest colour under
// the text's line as its background and the text colour blended by its alpha
// as its foreground. The frames are those of the whole screenshot tour (every
// page, overlay, list, help and dialog), every focus position of every page,
// and the scenes where a page's text meets its busiest background: a
// full-scale sample under the sample panel's labels, a picture that went
// missing. Needs the interface fonts
// (scripts/fonts.sh); skipped without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/io/WavWriter.h"
#include "ui/app/AppTestFixture.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "ui/pages/FocusWalk.h"
#include "ui/pages/TourRig.h"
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
  pagetest::TourRig tour(false);
  probe_.scene.clear();
  tour.Play([&](const ShotScene& scene) {
    probe_.scene = scene.name;
    canvas_.SetTarget(pixels_.data(), 640, 480, 640);
    tour.app->Draw(canvas_);
  });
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

// One frame as drawn: every text with its ink (the pixels its glyphs
// changed) and the best contrast of that ink against the background it was
// drawn on, and every line with the pixels it changed. A screen-wide veil
// (the dimming under a list, help, dialog, recording screen or lock page)
// hides what was drawn before it on purpose: those marks are left out of the
// overlap checks.
class FrameProbe : public TextProbe {
 public:
  struct Mark {
    std::string text;  // empty for a line
    std::vector<std::pair<size_t, uint32_t>> pixels;  // index, value after it was drawn
    std::vector<uint32_t> under;                       // a text's: each ink pixel's value before it
    uint32_t background = 0;
    double contrast = 0.0;  // of the ink's strongest pixel
    bool veiled = false;
    int order = 0;  // when it was drawn in the frame
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the box the pixels lie in
  };
  std::vector<Mark> marks;
  // Per pixel, the order of the last shape that changed it (-1: none yet).
  std::vector<int> shaped_at;

  void StartFrame(size_t pixels) {
    marks.clear();
    shaped_at.assign(pixels, -1);
    order_ = 0;
  }

  void BeforeText(const Canvas& canvas, const std::string&, uint32_t, float, int x0, int y0, int x1,
                  int y1) override {
    Snapshot(canvas, x0, y0, x1, y1);
    std::map<uint32_t, int> counts;
    for (uint32_t p : before_) ++counts[p | 0xFF000000u];
    int most = -1;
    for (const auto& [c, n] : counts) {
      if (n > most) most = n, background_ = c;
    }
  }
  void AfterText(const Canvas& canvas, const std::string& text, int x0, int y0, int x1, int y1) override {
    if (text.find_first_not_of(' ') == std::string::npos) return;
    Mark mark = Changed(canvas, x0, y0, x1, y1);
    mark.text = text;
    mark.background = background_;
    mark.order = order_++;
    for (const auto& [at, value] : mark.pixels) mark.contrast = std::max(mark.contrast, ContrastOf(value));
    marks.push_back(std::move(mark));
  }
  void BeforeShape(const Canvas& canvas, int kind, int x0, int y0, int x1, int y1) override {
    veil_ = kind == kShapeFill && x1 - x0 >= canvas.Width() && (y1 - y0) * 5 >= canvas.Height() * 4;
    if (veil_) {
      for (Mark& m : marks) m.veiled = true;
      return;
    }
    Snapshot(canvas, x0, y0, x1, y1);
  }
  void AfterShape(const Canvas& canvas, int kind, int x0, int y0, int x1, int y1) override {
    if (veil_) return;
    const int order = order_++;
    // Strokes (traces, outlines, arcs) are kept: a text must not be laid
    // over one. Areas are what texts sit on: only where they changed counts.
    if (kind != kShapeLine) {
      const size_t stride = canvas.Stride();
      if (shaped_at.size() < static_cast<size_t>(y1) * stride) return;
      const uint32_t* before = before_.data();
      for (int i = y0; i < y1; ++i) {
        const uint32_t* row = canvas.Pixels() + static_cast<size_t>(i) * stride;
        for (int j = x0; j < x1; ++j, ++before) {
          if (row[j] != *before) shaped_at[static_cast<size_t>(i) * stride + j] = order;
        }
      }
      return;
    }
    Mark mark = Changed(canvas, x0, y0, x1, y1);
    mark.order = order;
    for (const auto& [at, value] : mark.pixels) {
      if (at < shaped_at.size()) shaped_at[at] = mark.order;
    }
    if (!mark.pixels.empty()) marks.push_back(std::move(mark));
  }

 private:
  // The contrast of a shade against the text's background; a text's edge
  // pixels take few shades, each measured once.
  double ContrastOf(uint32_t value) {
    const auto [it, added] = contrasts_.try_emplace((uint64_t{value} << 32) | background_, 0.0);
    if (added) it->second = Contrast(value, background_);
    return it->second;
  }

  void Snapshot(const Canvas& canvas, int x0, int y0, int x1, int y1) {
    before_.clear();
    for (int i = y0; i < y1; ++i) {
      const uint32_t* row = canvas.Pixels() + static_cast<size_t>(i) * canvas.Stride();
      before_.insert(before_.end(), row + x0, row + x1);
    }
  }
  Mark Changed(const Canvas& canvas, int x0, int y0, int x1, int y1) const {
    Mark mark;
    mark.x0 = x1, mark.y0 = y1, mark.x1 = x0, mark.y1 = y0;
    size_t k = 0;
    for (int i = y0; i < y1; ++i) {
      for (int j = x0; j < x1; ++j, ++k) {
        const size_t at = static_cast<size_t>(i) * canvas.Stride() + j;
        if (k < before_.size() && canvas.Pixels()[at] != before_[k]) {
          mark.pixels.push_back({at, canvas.Pixels()[at]});
          mark.under.push_back(before_[k]);
          mark.x0 = std::min(mark.x0, j), mark.x1 = std::max(mark.x1, j + 1);
          mark.y0 = std::min(mark.y0, i), mark.y1 = std::max(mark.y1, i + 1);
        }
      }
    }
    return mark;
  }

  std::vector<uint32_t> before_;
  uint32_t background_ = 0;
  int order_ = 0;
  bool veil_ = false;
  std::unordered_map<uint64_t, double> contrasts_;  // by (shade, background)
};

// What a frame shows wrong: a text whose strongest ink pixel reads below 3:1
// against its background; a text something drawn later covers (a chip, a
// bar, a trace, a pop-up, a focus ring, another text) by more than a
// twentieth of its ink; a text laid over a trace or over another text by as
// much.
std::string FrameFaults(const std::string& scene, const FrameProbe& probe, const std::vector<uint32_t>& frame,
                        size_t width) {
  std::string out;
  char line[320];
  const std::vector<FrameProbe::Mark>& marks = probe.marks;
  // A mark's pixels are in the order of their index: what it left at a pixel
  // is found by halving.
  auto drawn_at = [](const FrameProbe::Mark& mark, size_t at) -> const uint32_t* {
    const auto it = std::lower_bound(mark.pixels.begin(), mark.pixels.end(), at,
                                     [](const std::pair<size_t, uint32_t>& p, size_t i) { return p.first < i; });
    return it != mark.pixels.end() && it->first == at ? &it->second : nullptr;
  };
  auto apart = [](const FrameProbe::Mark& a, const FrameProbe::Mark& b, int gap) {
    return a.x1 + gap <= b.x0 || b.x1 + gap <= a.x0 || a.y1 + gap <= b.y0 || b.y1 + gap <= a.y0;
  };
  const int height = static_cast<int>(probe.shaped_at.size() / std::max<size_t>(width, 1));
  for (size_t a = 0; a < marks.size(); ++a) {
    const FrameProbe::Mark& m = marks[a];
    if (m.text.empty()) continue;
    if (m.contrast < kMinContrast) {
      std::snprintf(line, sizeof line, "%s: \"%s\" reads %.2f:1 on %06X at its strongest\n", scene.c_str(),
                    m.text.c_str(), m.contrast, static_cast<unsigned>(m.background & 0xFFFFFFu));
      out += line;
    }
    if (m.veiled) continue;
    size_t covered = 0;
    for (const auto& [at, value] : m.pixels) covered += frame[at] != value;
    if (covered * 20 > m.pixels.size()) {
      std::snprintf(line, sizeof line, "%s: \"%s\" covered afterwards (%zu of %zu ink pixels)\n", scene.c_str(),
                    m.text.c_str(), covered, m.pixels.size());
      out += line;
    }
    // Ink that a later shape comes within two pixels of: a chip or bar
    // touching a name reads as cutting it even where no ink pixel changes.
    // A fortieth of the ink is what the old chip under a module's name (its
    // letters' feet, 4 to 7 percent) exceeds and a focus ring three pixels
    // clear of a label does not reach.
    constexpr int kGap = 2;
    size_t crowded = 0;
    const int stride = static_cast<int>(width);
    // Only where something was shaped after the text within its box and the gap.
    bool shaped_later = false;
    for (int y = std::max(m.y0 - kGap, 0); y < std::min(m.y1 + kGap, height) && !shaped_later; ++y)
      for (int x = std::max(m.x0 - kGap, 0); x < std::min(m.x1 + kGap, stride) && !shaped_later; ++x)
        shaped_later = probe.shaped_at[static_cast<size_t>(y) * width + x] > m.order;
    for (const auto& [at, value] : m.pixels) {
      if (!shaped_later) break;
      const int i = static_cast<int>(at) / stride, j = static_cast<int>(at) % stride;
      bool near = false;
      for (int di = -kGap; di <= kGap && !near; ++di) {
        for (int dj = -kGap; dj <= kGap && !near; ++dj) {
          const int y = i + di, x = j + dj;
          if ((di == 0 && dj == 0) || y < 0 || x < 0 || x >= stride) continue;
          const size_t q = static_cast<size_t>(y) * width + x;
          near = q < probe.shaped_at.size() && probe.shaped_at[q] > m.order;
        }
      }
      crowded += near;
    }
    if (crowded * 40 > m.pixels.size()) {
      std::snprintf(line, sizeof line, "%s: \"%s\" touched by a shape drawn after it (%zu of %zu ink pixels)\n",
                    scene.c_str(), m.text.c_str(), crowded, m.pixels.size());
      out += line;
    }
    for (size_t b = 0; b < a; ++b) {
      if (marks[b].veiled || apart(m, marks[b], 0)) continue;
      // Pixels of the earlier mark still showing when this text was drawn.
      size_t shared = 0;
      for (size_t k = 0; k < m.pixels.size(); ++k) {
        const uint32_t* value = drawn_at(marks[b], m.pixels[k].first);
        shared += value && *value == m.under[k];
      }
      if (shared * 20 > m.pixels.size()) {
        std::snprintf(line, sizeof line, "%s: \"%s\" drawn over %s (%zu of %zu ink pixels)\n", scene.c_str(),
                      m.text.c_str(), marks[b].text.empty() ? "a line" : ("\"" + marks[b].text + "\"").c_str(),
                      shared, m.pixels.size());
        out += line;
      }
    }
  }
  return out;
}

// The whole tour as a new user sees it (no sample, no picture, no plug-in)
// and as a user with the demo's files and a modulation plug-in, on the
// handheld's screen and on the tour's 1024 x 768 pictures.
// A frame of the setting's size drawn with the interface fonts, each text's
// ink probed as it is drawn.
class FrameCheck : public ::testing::TestWithParam<pagetest::TourSetting>, public pagetest::TourRig {
 protected:
  FrameCheck() : TourRig(GetParam().installed) {}
  void SetUp() override {
    const std::string fonts = testfonts::RealFontFolder();
    if (fonts.empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
    ASSERT_TRUE(canvas.LoadFonts(fonts));
    canvas.SetTextProbe(&probe);
    frame.assign(static_cast<size_t>(GetParam().width) * GetParam().height, 0);
  }
  // Draws the App's whole frame; what in it covers, cuts or fails to read.
  std::string DrawAndCheck(const std::string& where) {
    const int w = GetParam().width, h = GetParam().height;
    probe.StartFrame(frame.size());
    canvas.SetTarget(frame.data(), w, h, w);
    app->Draw(canvas);
    return FrameFaults(where, probe, frame, static_cast<size_t>(w));
  }

  Canvas canvas;
  FrameProbe probe;
  std::vector<uint32_t> frame;
};

// A new user and an installed one, each on the handheld's screen and on the
// desktop window.
const pagetest::TourSetting kFrameSettings[] = {{"new_user_640", false, 640, 480},
                                                {"installed_640", true, 640, 480},
                                                {"new_user_1024", false, 1024, 768},
                                                {"installed_1024", true, 1024, 768}};

class TourFrameTest : public FrameCheck {};

TEST_P(TourFrameTest, EveryTextReadsAtThreeToOneAsDrawnAndNothingCoversIt) {
  std::string faults;
  size_t texts = 0;
  Play([&](const ShotScene& scene) {
    faults += DrawAndCheck(scene.name);
    for (const auto& m : probe.marks) texts += !m.text.empty();
  });
  EXPECT_GT(texts, 2000u);  // the tour drew its pages' texts at all
  EXPECT_TRUE(faults.empty()) << faults;
}

INSTANTIATE_TEST_SUITE_P(Tours, TourFrameTest,
                         ::testing::ValuesIn(kFrameSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// Every focus position of every page as the D-pad reaches it (the tour
// shows one per page), on the demo as a new user and as an installed user
// sees it, at both sizes: the ring, chip or highlight of a focus must cover
// or cut no text, and every text still reads.
class FocusFrameTest : public FrameCheck {};

TEST_P(FocusFrameTest, NoFocusOfAnyPageCoversOrCutsAText) {
  // The demo's sampler and kit voices give the pages' other modes.
  app->LoadStartupState();
  int sampler = -1, kit = -1;
  for (int v = kVoiceCount - 1; v >= 0; --v) {
    if (app->VoiceIsSampler(v)) sampler = v;
    if (app->VoiceSubtrackCount(v) > 0) kit = v;
  }
  ASSERT_GE(sampler, 0);
  ASSERT_GE(kit, 0);

  std::string faults;
  size_t frames = 0;
  for (const pagetest::WalkScene& scene : pagetest::EveryPageScene(sampler, kit)) {
    // Each scene from the start-up state, as the tour starts.
    MakeApp();
    app->custom_layout = nullptr;
    app->LoadStartupState();
    ArmShots(*app);
    scene.open(*app);
    app->Update(0.05f);
    FullSwing();
    for (size_t i = 0; i < pagetest::FocusStops(*app, scene); ++i) {
      pagetest::FocusOnStop(*app, scene, i);
      const Control* c = app->SelectedControl();
      char where[128];
      std::snprintf(where, sizeof where, "%s, control %zu (type %d, index %d, param %d)", scene.name, i,
                    c ? c->type : kCtlNone, c ? c->index : 0, c ? c->param : 0);
      faults += DrawAndCheck(where);
      ++frames;
    }
  }
  EXPECT_GT(frames, 500u);  // the pages' controls were walked at all
  EXPECT_TRUE(faults.empty()) << faults;
}

INSTANTIATE_TEST_SUITE_P(Walks, FocusFrameTest,
                         ::testing::ValuesIn(kFrameSettings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fent
