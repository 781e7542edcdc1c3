/*
 * Checks the voice page of the UI. Each fixture test puts a module shape on a voice, selects that
 * voice, and filters the controls from Layout(kVoice) by type with OfType. It then compares their
 * indices and rectangles with fixed pixel positions. Other tests check how PageStyle values
 * resolve to colours and clamped integers, the names shown for modulation destination codes, and
 * the scope gain after drawing frames with no sound.
 */
#include <gtest/gtest.h>

#include "ui/canvas/Canvas.h"
#include "ui/pages/PageTestFixture.h"
#include "ui/pages/ParamDisplayName.h"
#include "ui/pages/ParamKnob.h"

namespace fent {
namespace {

using pagetest::AllShapes;
using pagetest::ModuleShape;

class VoicePageTest : public ::testing::Test, public pagetest::PageFixture {};

// Knob rectangles of a voice's own (or lane) knobs on the page.
struct KnobAt {
  float x, y;
};
// Own and lane knobs sit in a grid of six columns 72 px apart from x=16, with rows 64 px apart
// starting at top; for example j=7 gives x=88 and y=top+64.
KnobAt OwnKnob(int j, float top) { return {16.0f + 72.0f * (j % 6), top + 64.0f * (j / 6)}; }

TEST_F(VoicePageTest, LayoutFollowsTheModulesShape) {
  auto& s = AllShapes();
  struct Case {
    ModuleShape* shape;
    int lane;             // the App's selected lane for the voice
    int tabs;             // lane tabs
    int first_tab_index;  // index of the first tab (-1 is the KIT tab)
    int knobs;            // module knobs (type 2 below the common ones)
    int lane_knobs;       // type 23
    bool model_selector;
  } cases[] = {
      {&s.synth, 0, 0, 0, 6, 0, true},
      {&s.wide, 0, 0, 0, 18, 0, false},
      {&s.kit, -1, 5, -1, 2, 0, false},  // KIT tab + 4 lanes, its own knobs shown
      {&s.kit, 2, 5, -1, 0, 3, false},   // lane 2's knobs
      {&s.kit0, -1, 3, 0, 0, 2, false},  // no own knobs: no KIT tab, lane 0 shown
      {&s.kit14, 0, 12, 0, 0, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape->id);
    Put(3, *c.shape);
    app->selected_voice = 3;
    app->lane[3] = c.lane;
    const std::vector<Control> controls = Layout(kVoice);
    const int count = static_cast<int>(c.shape->knobs.size());

    const auto tabs = OfType(controls, kCtlLaneSelector);
    ASSERT_EQ(static_cast<int>(tabs.size()), c.tabs);
    if (c.tabs > 0) {
      // The tabs share 432 px, so with 5 tabs u=86.4: tab j starts at 15+86.4j and is 83.4 wide,
      // which leaves a 3 px gap between tabs.
      const float u = 432.0f / c.tabs;
      for (int j = 0; j < c.tabs; ++j) {
        EXPECT_EQ(tabs[j].index, c.first_tab_index + j);
        EXPECT_FLOAT_EQ(tabs[j].x, 15.0f + u * j);
        EXPECT_FLOAT_EQ(tabs[j].w, u - 3.0f);
        EXPECT_FLOAT_EQ(tabs[j].y, 80.0f);
      }
    }
    // When the tab row at y=80 is present, the knob grid starts at 106 instead of 82.
    const float top = c.tabs > 0 ? 106.0f : 82.0f;
    std::vector<Control> own, common;
    // Voice knobs with an index below the shape's knob count are the module's own knobs. The rest
    // are the seven common knobs, which follow in index order in one row at y=280, spaced 62 px
    // apart.
    for (const Control& k : OfType(controls, kCtlVoiceKnob)) (k.index < count ? own : common).push_back(k);
    ASSERT_EQ(static_cast<int>(own.size()), c.knobs);
    for (int j = 0; j < c.knobs; ++j) {
      EXPECT_EQ(own[j].index, j);
      EXPECT_FLOAT_EQ(own[j].x, OwnKnob(j, top).x);
      EXPECT_FLOAT_EQ(own[j].y, OwnKnob(j, top).y);
    }
    ASSERT_EQ(common.size(), 7u);
    for (int j = 0; j < 7; ++j) {
      EXPECT_EQ(common[j].index, count + j);
      EXPECT_FLOAT_EQ(common[j].x, 16.0f + 62.0f * j);
      EXPECT_FLOAT_EQ(common[j].y, 280.0f);
    }
    const auto lane_knobs = OfType(controls, kCtlLaneKnob);
    ASSERT_EQ(static_cast<int>(lane_knobs.size()), c.lane_knobs);
    // Only the rows of the lane knobs are checked, and always against the 106 top, since every
    // case with lane knobs also has tabs; kit14's 12 lane knobs fill two rows.
    for (int j = 0; j < c.lane_knobs; ++j) EXPECT_FLOAT_EQ(lane_knobs[j].y, OwnKnob(j, 106.0f).y);
    EXPECT_EQ(OfType(controls, kCtlModuleName).size(), c.model_selector ? 1u : 0u);
    EXPECT_EQ(OfType(controls, kCtlModuleChooser).size(), 1u);
    // The 28 route grid cells appear for every shape, whatever its knobs.
    EXPECT_EQ(OfType(controls, kCtlLfoCell).size(), 28u);
  }
}

TEST_F(VoicePageTest, RouteGridCells) {
  Put(0, AllShapes().synth);
  app->selected_voice = 0;
  const auto cells = OfType(Layout(kVoice), kCtlLfoCell);
  ASSERT_EQ(cells.size(), 28u);
  // A cell's param picks its column (x and width) and its index picks its row, 24 px apart from
  // 356; for example index 2 gives y=404.
  const float xs[7] = {130, 204, 270, 322, 418, 542, 586};
  const float ws[7] = {66, 58, 44, 88, 116, 36, 36};
  for (const Control& c : cells) {
    EXPECT_FLOAT_EQ(c.x, xs[c.param]);
    EXPECT_FLOAT_EQ(c.w, ws[c.param]);
    EXPECT_FLOAT_EQ(c.y, 356.0f + 24.0f * c.index);
    EXPECT_FLOAT_EQ(c.h, 21.0f);
  }
}

TEST(PageStyleTest, ZeroColoursTakeTheDefaultsAndIntegersAreClamped) {
  // The PageStyle fields are five colours, then the knob style, then the label font. When every
  // colour is zero, styled is false and the default colours apply. One nonzero colour makes styled
  // true. Knob style 7 clamps to 4 and label font 5 clamps to 2, while negative values clamp to 0.
  const ResolvedPageStyle plain = ResolvePageStyle(PageStyle{{0, 0, 0, 0, 0}, 0, 2});
  EXPECT_FALSE(plain.styled);
  EXPECT_EQ(plain.cell_colour, 0xFF1A2238u);
  EXPECT_EQ(plain.text_colour, 0xFFD8E0F0u);
  EXPECT_EQ(plain.dim_colour, 0xFF6F7B9Cu);
  EXPECT_EQ(plain.knob_track_colour, 0xFF161E33u);
  EXPECT_EQ(plain.label_font, 2);
  const ResolvedPageStyle odd = ResolvePageStyle(PageStyle{{0xFF010203, 0, 0xFF445566, 0, 0}, 7, 5});
  EXPECT_TRUE(odd.styled);
  EXPECT_EQ(odd.panel_colour, 0xFF010203u);
  EXPECT_EQ(odd.text_colour, 0xFF445566u);
  EXPECT_EQ(odd.knob_style, 4);
  EXPECT_EQ(odd.label_font, 2);
  EXPECT_EQ(ResolvePageStyle(PageStyle{{0, 0, 0, 0, 0}, -3, -1}).knob_style, 0);
  EXPECT_EQ(ResolvePageStyle(PageStyle{{0, 0, 0, 0, 0}, -3, -1}).label_font, 0);
}

TEST_F(VoicePageTest, DestinationNames) {
  Put(1, AllShapes().kit);  // own knobs LEVEL, CHARACTER; lanes BD SD HH CP of TUNE DECAY LVL
  // Codes 100 and 101 name PITCH and AMP. Codes from 0 index the kit's two own knobs and then the
  // seven common knobs, so 9 is out of range. Codes from 200 are 200 + 12·lane + knob, so 237 is
  // lane 3 (CP), knob 1 (DECAY). Any code outside these ranges shows "---".
  struct Case {
    int code;
    const char* name;
  } cases[] = {
      {101, "AMP"},      {100, "PITCH"},       {1, "CHARACTER"},
      {2, "AMP ENVELOPE"}, {8, "DRIVE"},       {9, "---"},
      {200 + 12 * 3 + 1, "CP DECAY"},          {200 + 12 * 4, "---"},  // no fifth lane
      {200 + 12 * 0 + 3, "---"},               // no fourth lane knob
      {150, "---"},      {-1, "---"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParamDisplayName(*engine, 1, c.code), c.name) << c.code;
}

TEST_F(VoicePageTest, AnEmptyScopeSettlesAtTheLargestGain) {
  Put(0, AllShapes().synth);
  app->selected_voice = 0;
  app->page = kVoice;
  std::vector<uint32_t> pixels(640 * 480);
  Canvas canvas;
  canvas.SetTarget(pixels.data(), 640, 480, 640);
  // With nothing playing, 120 drawn frames let the scope gain climb and settle at its ceiling of
  // 6.
  for (int frame = 0; frame < 120; ++frame) app->Draw(canvas);
  EXPECT_NEAR(app->scope_gain, 6.0f, 0.01f);
}

}  // namespace
}  // namespace fent
