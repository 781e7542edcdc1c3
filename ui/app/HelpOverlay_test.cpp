/*
 * Checks the help overlay's content: how module help text splits into rows, when the row pitch
 * shrinks, which table each page number gets, and what MakeHelpView shows on the rack, voice,
 * effects and modulation pages. The view tests run over a laid-out App from the page fixture,
 * changing modules, focus and modulation plug-ins between calls. The last test drives SELECT and B
 * through the App's buttons on every page.
 */
#include "ui/app/HelpOverlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fx/FxRegistry.h"
#include "core/module/Engine.h"
#include "core/registry/BuiltinModules.h"
#include "ui/app/App.h"
#include "ui/app/ButtonId.h"
#include "ui/pages/PageTestFixture.h"
#include "ui/pages/TestModPlugin.h"

namespace fent {
namespace {

using Rows = std::vector<HelpRow>;

// The name is printed with a failing expectation, so the case at fault can be told apart.
struct ParseCase {
  const char* name;
  const char* text;
  Rows rows;
};

TEST(ParseModuleHelp, SplitsLinesAtTheFirstBarAndKeepsEverythingElse) {
  const Rows four = {{"MODEL", "PICK A SOUND"}, {"", "  INDENTED STAYS"}, {"", ""}, {"FM", "DEPTH"}};
  // The two four-line cases differ only by the final line feed, which must add no row.
  const ParseCase cases[] = {
      {"null", nullptr, {}},
      {"empty", "", {}},
      {"four lines", "MODEL|PICK A SOUND\n|  INDENTED STAYS\n\nFM|DEPTH", four},
      {"final newline adds nothing", "MODEL|PICK A SOUND\n|  INDENTED STAYS\n\nFM|DEPTH\n", four},
      {"only the first bar splits", "A|B|C", {{"A", "B|C"}}},
      {"no bar is all text", "JUST WORDS", {{"", "JUST WORDS"}}},
      {"empty key and text", "|", {{"", ""}}},
      {"key without text", "KEY|", {{"KEY", ""}}},
      {"lone newline is one blank row", "\n", {{"", ""}}},
      {"two newlines", "\n\n", {{"", ""}, {"", ""}}},
      {"nothing trimmed", " K | T ", {{" K ", " T "}}},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(ParseModuleHelp(c.text), c.rows) << c.name;
}

TEST(HelpRowPitch, ShrinksOnlyWhenTheRowsWouldNotFit) {
  const struct {
    int count;
    float pitch;
  } cases[] = {{0, 26.0f}, {1, 26.0f}, {13, 26.0f}, {14, 338.0f / 14.0f}, {20, 16.9f}, {40, 8.45f}};
  for (const auto& c : cases) EXPECT_NEAR(HelpRowPitch(c.count), c.pitch, 1e-4f) << c.count;
}

TEST(HelpTables, EveryPageHasItsTableAndOtherNumbersGetTheSystemOne) {
  EXPECT_EQ(HelpTables(kRack).front(), (HelpRow{"DPAD", "CHOOSE A MODULE"}));
  EXPECT_EQ(HelpTables(kSeq).size(), 12u);
  EXPECT_EQ(HelpTables(kScale).back(), (HelpRow{"", "UNCLAIMED CHANNELS: SEE SYS PAGE"}));
  EXPECT_EQ(HelpTables(kSys).front(), (HelpRow{"A", "SELECT / TOGGLE"}));
  // Addresses are compared, so an out-of-range page must return the very SYS vector, not an equal
  // copy.
  EXPECT_EQ(&HelpTables(11), &HelpTables(kSys));
  EXPECT_EQ(&HelpTables(-1), &HelpTables(kSys));
  EXPECT_EQ(&HelpTables(kMix), &HelpTables(kMix));  // built once
  EXPECT_EQ(HelpGlobalLegend().size(), 12u);
  EXPECT_EQ(HelpGlobalLegend()[5], (HelpRow{"SELECT", "THIS HELP"}));
  for (int p = 0; p < kPageCount; ++p) EXPECT_FALSE(HelpTables(p).empty()) << p;
  EXPECT_STREQ(HelpPageTitle(kSeq), "SEQUENCER");
  EXPECT_STREQ(HelpPageTitle(kScale), "SCALES & MIDI");
}

// Every built-in module and every effect brings its own help text, so the
// overlay never falls back to the bare page table for one of them.
TEST(HelpTables, EveryBuiltInModuleAndEffectHasHelpRows) {
  // Each module is made from its factory only to read its help, then deleted.
  for (const BuiltinModule& entry : kBuiltinModules) {
    Engine* module = entry.factory();
    ASSERT_NE(module, nullptr) << entry.id;
    EXPECT_FALSE(ParseModuleHelp(module->Help()).empty()) << entry.id;
    delete module;
  }
  for (const FxDescriptor& fx : FxRegistry()) EXPECT_FALSE(ParseModuleHelp(fx.help).empty()) << fx.id;
}

// Joins gtest's fixture with the page fixture, which supplies app, project, Layout, Put, Find and
// Start.
class HelpViewTest : public ::testing::Test, public pagetest::PageFixture {};

TEST_F(HelpViewTest, RackShowsThePageTitleAndNoModuleRows) {
  Layout(kRack);
  const HelpView view = MakeHelpView(*app);
  EXPECT_EQ(view.title, "HELP  -  RACK");
  EXPECT_TRUE(view.module_rows.empty());
  // The rack has no module, so the accent stays kHelpAccent.
  EXPECT_EQ(view.accent, 0xFFA0B4FFu);
}

TEST_F(HelpViewTest, VoiceShowsTheSelectedVoicesModule) {
  app->selected_voice = 2;
  Layout(kVoice);
  Engine* module = app->VoiceModule(2);
  ASSERT_NE(module, nullptr);
  const HelpView view = MakeHelpView(*app);
  // selected_voice is zero-based, so voice 2 is titled V3.
  EXPECT_EQ(view.title, std::string("HELP  -  V3 ") + module->Name());
  EXPECT_EQ(view.subtitle, std::string("MODULE: ") + module->Name());
  EXPECT_EQ(view.module_rows, ParseModuleHelp(module->Help()));
  EXPECT_EQ(view.accent, app->TrackColour(2));
}

TEST_F(HelpViewTest, AModuleWithoutHelpKeepsItsTitleButShowsTheFixedColumns) {
  Put(4, pagetest::AllShapes().synth);  // a module whose help text is null
  app->selected_voice = 4;
  Layout(kVoice);
  const HelpView view = MakeHelpView(*app);
  EXPECT_EQ(view.title, "HELP  -  V5 TESTSYNTH");
  EXPECT_TRUE(view.module_rows.empty());
}

TEST_F(HelpViewTest, FxFollowsTheFocusedSlot) {
  Layout(kFx);
  // Find gives -1 when the layout has no such control, which the assertion stops on.
  const int knob_of_c = Find(kCtlFxKnob, 2, 0);
  ASSERT_GE(knob_of_c, 0);
  app->focus[kFx] = knob_of_c;
  const FxDescriptor& c = FxRegistry()[FxIndexOfSlot(project->fx, 2)];
  HelpView view = MakeHelpView(*app);
  EXPECT_EQ(view.subtitle, std::string("SLOT C: ") + c.name);
  EXPECT_EQ(view.title, std::string("HELP  -  FX  /  ") + c.name);
  EXPECT_EQ(view.module_rows, ParseModuleHelp(c.help));

  // Focus elsewhere than a slot name or knob: slot A.
  for (size_t i = 0; i < app->controls.size(); ++i) {
    const int type = app->controls[i].type;
    if (type != kCtlFxKnob && type != kCtlFxChooser) {
      app->focus[kFx] = static_cast<int>(i);
      view = MakeHelpView(*app);
      EXPECT_EQ(view.subtitle.substr(0, 8), "SLOT A: ");
      break;
    }
  }
}

TEST_F(HelpViewTest, ModWithoutAPluginShowsTheModulationPage) {
  Layout(kMod);
  const HelpView view = MakeHelpView(*app);
  EXPECT_EQ(view.title, "HELP  -  MODULATION");
  EXPECT_TRUE(view.module_rows.empty());
}

TEST_F(HelpViewTest, ModWithAPluginShowsItsHelpAndAccent) {
  struct Helpful : pagetest::TestModPlugin {
    const char* Help() override { return "RATE|HOW FAST\n|  SLOWER LEFT"; }
  };
  // Kept static so the plug-in stays alive as long as the App started over it may use it.
  static Helpful helpful;
  Start("", &helpful);
  Layout(kMod);
  HelpView view = MakeHelpView(*app);
  EXPECT_EQ(view.title, "HELP  -  TESTMOD");
  EXPECT_EQ(view.subtitle, "MODULE: TESTMOD");
  // The accent comes from the plug-in's AccentColour, not the overlay's default.
  EXPECT_EQ(view.accent, 0xFF40C0A0u);
  EXPECT_EQ(view.module_rows, (Rows{{"RATE", "HOW FAST"}, {"", "  SLOWER LEFT"}}));

  // Without help text: the plug-in's title and accent, the fixed columns.
  static pagetest::TestModPlugin silent;
  // A plug-in with no help text: the title still names it, but module_rows stay empty.
  Start("", &silent);
  Layout(kMod);
  view = MakeHelpView(*app);
  EXPECT_EQ(view.title, "HELP  -  TESTMOD");
  EXPECT_TRUE(view.module_rows.empty());
}

TEST_F(HelpViewTest, SelectAloneOpensAndABClosesOnEveryPage) {
  for (int p = 0; p < kPageCount; ++p) {
    app->SetPage(p);
    // A press and release of SELECT with nothing else held must open the overlay.
    app->Button(kSelect, true);
    app->Button(kSelect, false);
    EXPECT_TRUE(app->help_open) << p;
    EXPECT_EQ(MakeHelpView(*app).title.substr(0, 9), "HELP  -  ") << p;
    app->Button(kB, true);
    app->Button(kB, false);
    EXPECT_FALSE(app->help_open) << p;
    // Closing with B must not leave the page, unlike B without the overlay.
    EXPECT_EQ(app->page, p);
  }
}

}  // namespace
}  // namespace fent
