// Texts that explain the keys follow what the rack and the focus are now: the
// help names the effect each send slot holds after a swap, the MOD panel
// offers X only where X moves to another section, and the SONG page's legend
// lists what the focused item does, as the footer does. Drawn through the App
// on the handheld's 640x480 screen and at 1024x768.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/fx/FxRegistry.h"
#include "ui/app/AppTestFixture.h"
#include "ui/app/ButtonId.h"
#include "ui/app/HelpOverlay.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "ui/canvas/TextRecorder.h"
#include "ui/pages/RecordedScreen.h"
#include "ui/pages/TestModPlugin.h"

namespace fent {
namespace {

using canvas_testing::TextRecorder;

using Size = pagetest::ScreenSize;
constexpr const auto& kSizes = pagetest::kScreenSizes;

// An App over the real pages (with the given modulation plug-in) and a
// canvas with the interface fonts that records what a frame draws.
class Screen : public AppFixture, public pagetest::RecordedScreen {
 public:
  explicit Screen(PluginExtension* plugin = nullptr) : AppFixture(plugin) { app->custom_layout = nullptr; }
  const TextRecorder& Frame(Size size) { return RecordedScreen::Frame(*app, size); }
  // Focuses the page's first control of the type (and index, when given)
  // on the page's controls as drawn.
  bool FocusOn(int type, int index = -1, int param = -1) {
    app->RebuildControls();
    const bool found = AppFixture::FocusOn(type, index, param);
    app->RebuildControls();
    return found;
  }
  bool AnyTextHas(const TextRecorder& r, const std::string& part) const {
    return std::any_of(r.texts.begin(), r.texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
  }
};

class TextsFollowTheRackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testfonts::RealFontFolder().empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
  }
};

TEST_F(TextsFollowTheRackTest, HelpOnMixNamesTheEffectEachSlotHoldsAfterASwap) {
  Screen s;
  ASSERT_TRUE(s.fonts_ok);
  {
    std::lock_guard<std::mutex> lock(s.engine->engine_mutex);
    s.engine->fx_rack.SyncToProject(s.project->fx);
  }
  // The user picks PITCH SHIFT for slot B on the FX page.
  s.app->SetPage(kFx);
  ASSERT_TRUE(s.FocusOn(kCtlFxChooser, 1));
  s.Tap(kA);
  ASSERT_TRUE(s.app->list.open);
  s.app->list.selection = FindFx("shift");
  s.Tap(kA);
  ASSERT_EQ(s.app->message, "SEND B IS NOW PITCH SHIFT");

  s.app->SetPage(kMix);
  s.Tap(kSelect);
  ASSERT_TRUE(s.app->help_open);
  for (Size size : kSizes) {
    SCOPED_TRACE(size.width);
    const TextRecorder& r = s.Frame(size);
    EXPECT_TRUE(r.Drew("TO FX SLOT A (CLOUDS)"));
    EXPECT_TRUE(r.Drew("TO FX SLOT B (PITCH SHIFT)"));
    EXPECT_TRUE(r.Drew("TO FX SLOT C (REVERB)"));
    EXPECT_FALSE(s.AnyTextHas(r, "TAPE DELAY"));
  }
}

// A plug-in with one section has one tab: X stays where it is, so neither
// the panel, the footer nor the help offers it; with more sections all do.
TEST_F(TextsFollowTheRackTest, ModOffersXOnlyWhereItMovesToAnotherSection) {
  struct OneSection : pagetest::TestModPlugin {
    int32_t SectionCount() override { return 1; }
  };
  static OneSection one;
  static pagetest::TestModPlugin twelve;
  const struct {
    const char* name;
    PluginExtension* plugin;
    bool x_moves;
  } cases[] = {{"one section", &one, false}, {"twelve sections", &twelve, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(c.plugin);
    ASSERT_TRUE(s.fonts_ok);
    s.app->SetPage(kMod);
    for (Size size : kSizes) {
      SCOPED_TRACE(size.width);
      const TextRecorder& r = s.Frame(size);
      EXPECT_TRUE(s.AnyTextHas(r, ": ANY VOICE, ANY KNOB"));
      EXPECT_EQ(s.AnyTextHas(r, "X: NEXT SECTION"), c.x_moves);
    }
    const auto hints = s.app->HintPairs();
    EXPECT_EQ(std::count_if(hints.begin(), hints.end(), [](const auto& h) { return h.first == "X"; }),
              c.x_moves ? 1 : 0);
    s.Tap(kSelect);
    ASSERT_TRUE(s.app->help_open);
    const HelpView view = MakeHelpView(*s.app);
    EXPECT_EQ(std::count_if(view.page_rows.begin(), view.page_rows.end(),
                            [](const HelpRow& row) { return row.key == "X"; }),
              c.x_moves ? 1 : 0);
    s.Tap(kB);
    // What the texts say is what X does.
    s.Tap(kX);
    EXPECT_EQ(s.app->mod_tab, c.x_moves ? 1 : 0);
  }
}

// The SONG legend's lines, in order, as "KEY: TEXT".
std::vector<std::string> LegendLines(const TextRecorder& r) {
  static const std::set<std::string> kKeys = {"A", "A+DPAD", "X", "Y", "SEL+X"};
  std::vector<std::string> lines;
  for (const std::string& t : r.texts) {
    const size_t colon = t.find(": ");
    if (colon != std::string::npos && kKeys.count(t.substr(0, colon))) lines.push_back(t);
  }
  return lines;
}

TEST_F(TextsFollowTheRackTest, SongLegendListsWhatTheFocusedItemDoes) {
  Screen s;
  ASSERT_TRUE(s.fonts_ok);
  s.app->SetPage(kSong);
  const struct {
    const char* name;
    int type, index, param;
    std::vector<std::string> legend;
  } cases[] = {
      {"a pattern cell", kCtlSongRow, 0, 3,
       {"A: REST <> EDIT PAT", "A+DPAD: PATTERN 1-16", "X: WHOLE ROW RESTS / PLAYS", "Y: PLAY FROM ROW",
        "SEL+X: RECORD WAV"}},
      {"the BARS column", kCtlSongRow, 0, 0, {"A+DPAD: BARS 1-16", "Y: PLAY FROM ROW", "SEL+X: RECORD WAV"}},
      {"MODE", kCtlSongItem, 0, -1, {"A: SONG <> PATTERNS", "A+DPAD: SONG / PATTERNS", "SEL+X: RECORD WAV"}},
      {"ROWS", kCtlSongItem, 2, -1, {"A+DPAD: ROWS 1-64", "SEL+X: RECORD WAV"}},
      {"ADD ROW", kCtlSongItem, 3, -1, {"A: NEW ROW BELOW MARKED", "SEL+X: RECORD WAV"}},
      {"FILL ROW", kCtlSongItem, 6, -1, {"A: MARKED ROW = EDIT PAT", "SEL+X: RECORD WAV"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(s.FocusOn(c.type, c.index, c.param));
    for (Size size : kSizes) {
      SCOPED_TRACE(size.width);
      EXPECT_EQ(LegendLines(s.Frame(size)), c.legend);
    }
  }

  // At every focus position the legend names the footer's keys, and no
  // other key than SEL+X (which works everywhere and which the footer
  // leaves to the help).
  s.app->RebuildControls();
  const size_t count = s.app->controls.size();
  for (size_t i = 0; i < count; ++i) {
    s.app->focus[kSong] = static_cast<int>(i);
    std::vector<std::string> legend_keys, footer_keys;
    for (const std::string& line : LegendLines(s.Frame(kSizes[0]))) {
      const std::string key = line.substr(0, line.find(": "));
      if (key != "SEL+X") legend_keys.push_back(key);
    }
    for (const auto& [key, action] : s.app->HintPairs()) footer_keys.push_back(key);
    EXPECT_EQ(legend_keys, footer_keys) << "focus " << i;
  }

  // On BARS, A and X (which the legend no longer offers there) change
  // nothing of the song.
  ASSERT_TRUE(s.FocusOn(kCtlSongRow, 0, 0));
  const SongRow before = s.project->song[0];
  s.Tap(kA);
  s.Tap(kX);
  EXPECT_EQ(s.project->song[0].repeats, before.repeats);
  EXPECT_TRUE(std::equal(std::begin(before.pattern), std::end(before.pattern), std::begin(s.project->song[0].pattern)));
}

}  // namespace
}  // namespace fent
