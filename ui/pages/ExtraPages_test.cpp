// The MIX, FX, SONG, SCALE, IMAGE, MARBLES and MOD pages as the controller
// works them: where their controls lie, and what A, A + D-pad, X and Y do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/io/FileUtil.h"
#include "core/io/PluginExtension.h"
#include "core/project/Scales.h"
#include "tests/support/TestImages.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "ui/pages/ExtraPageHandlers.h"
#include "ui/pages/FxPictures.h"
#include "ui/pages/MixStrip.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"
#include "ui/pages/PageTestFixture.h"
#include "ui/pages/TestModPlugin.h"

namespace fent {
namespace {

using pagetest::AllShapes;

class ExtraPagesTest : public ::testing::Test, public pagetest::PageFixture {
 protected:
  void Tap(int b) {
    app->Button(b, true);
    app->Button(b, false);
  }
  // Focuses the control and taps or holds on it.
  void Focus(int type, int index, int param = 0) {
    app->RebuildControls();
    const int i = Find(type, index, param);
    ASSERT_GE(i, 0) << type << " " << index << " " << param;
    app->focus[app->page] = i;
  }
  void AdjustOn(int type, int index, int param, int button) {
    Focus(type, index, param);
    app->Button(kA, true);
    Tap(button);
    app->Button(kA, false);
  }
  void ClickOn(int type, int index, int param = 0) {
    Focus(type, index, param);
    Tap(kA);
  }
};

TEST_F(ExtraPagesTest, PageLayouts) {
  struct Case {
    int page, type, index, param;
    float x, y, w, h;
  } cases[] = {
      {kMix, kCtlMixerCell, 0, 0, 12, 62, 42, 32},
      {kMix, kCtlMixerCell, 3, 4, 51.5f * 3 + 12, 216, 42, 173},
      {kMix, kCtlMixerCell, 9, 6, 51.5f * 9 + 34, 392, 21, 22},
      {kMix, kCtlMixerCell, kTrackMixer, 2, 530, 154, 97, 40},
      {kMix, kCtlMixerCell, kTrackMixer, 3, 530, 217, 97, 178},
      {kFx, kCtlFxChooser, 1, 0, 222, 36, 196, 34},
      {kFx, kCtlFxKnob, 0, 4, 14 + 65, 220, 62, 56},
      {kFx, kCtlMixerCell, kTrackMixer, 2, 434, 402, 192, 40},
      {kSong, kCtlSongRow, 0, 0, 48, 76, 40, 23},
      {kSong, kCtlSongRow, 0, 10, 92 + 36.2f * 9, 76, 32.2f, 23},
      {kSong, kCtlSongItem, 6, 0, 474, 242, 150, 24},
      {kScale, kCtlScaleRow, 9, 5, 550, 72 + 28 * 9, 78, 22},
      {kScale, kCtlScaleRow, 2, 1, 200, 128, 136, 22},
      {kImage, kCtlImageRow, 0, 0, 18, 344, 90, 62},
      {kImage, kCtlImageRow, 5, 0, 114 + 62 * 4, 344, 58, 62},
      {kMarbles, kCtlMarblesKnob, 9, 0, 16 + 66 * 3, 180, 62, 62},
      {kMarbles, kCtlMarblesKnob, 17, 0, 82, 336, 62, 62},
  };
  const struct {
    int page;
    size_t count;
  } counts[] = {{kMix, 74}, {kFx, 3 * 2 + 12 + 5 + 4}, {kSong, 11 + 7}, {kScale, 60}, {kImage, 6}, {kMarbles, 18}, {kMod, 0}};
  for (const auto& c : counts) EXPECT_EQ(Layout(c.page).size(), c.count) << c.page;
  for (const Case& c : cases) {
    Layout(c.page);
    const int i = Find(c.type, c.index, c.param);
    ASSERT_GE(i, 0) << c.page << " " << c.type << " " << c.index << " " << c.param;
    const Control& k = app->controls[i];
    EXPECT_FLOAT_EQ(k.x, c.x) << c.page << " " << c.index << " " << c.param;
    EXPECT_FLOAT_EQ(k.y, c.y) << c.page << " " << c.index << " " << c.param;
    EXPECT_FLOAT_EQ(k.w, c.w);
    EXPECT_FLOAT_EQ(k.h, c.h);
  }
  // A voice inside a wider module has no strip.
  Put(3, AllShapes().duo);
  const std::vector<Control> mix = Layout(kMix);
  EXPECT_EQ(Find(kCtlMixerCell, 4, 0), -1);
  EXPECT_EQ(mix.size(), 67u);
}

// A two-voice plug-in module whose second voice carries an extra output.
class TwoOutputModule : public pagetest::ShapeModule {
 public:
  using ShapeModule::ShapeModule;
  int ExtraOutputCount() override { return 1; }
  const char* ExtraOutputName(int) override { return "AUX"; }
  std::string DisplayText(const float*) override { return "SPECTRAL MORPH"; }
};

TEST_F(ExtraPagesTest, MixStripsForOwnModulesExtraOutputsAndLinkedVoices) {
  static pagetest::ModuleShape shape = AllShapes().duo;
  shape.id = "pg_twoout";
  shape.name = "TWOOUT";
  static const int index = RegisterEngine("pg_twoout", "TEST", [] { return new TwoOutputModule(&shape); }, true, 6)
                               ? FindEngine("pg_twoout")
                               : -1;
  ASSERT_GE(index, 0);
  Engine* module = List()[index].factory();
  Engine* old;
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    old = engine->SetVoiceEngine(3, index, module);
  }
  delete old;
  Put(6, AllShapes().trio);  // V8 and V9 are linked to V7
  Put(9, AllShapes().synth);
  const MixStripInfo own = MixStripOf(*app, 3);
  EXPECT_FALSE(own.linked);
  EXPECT_EQ(own.name, "TWOOUT");
  EXPECT_EQ(own.footer, "SPECTRAL MORPH");
  const MixStripInfo aux = MixStripOf(*app, 4);
  EXPECT_FALSE(aux.linked);
  EXPECT_EQ(aux.name, "AUX");
  EXPECT_EQ(aux.footer, "OUT OF V4");
  EXPECT_EQ(aux.colour_voice, 3);
  const MixStripInfo linked = MixStripOf(*app, 7);
  EXPECT_TRUE(linked.linked);
  EXPECT_EQ(linked.owner, 6);
  Layout(kMix);
  EXPECT_GE(Find(kCtlMixerCell, 4, 6), 0);  // the extra output has a full strip
  EXPECT_EQ(Find(kCtlMixerCell, 7, 0), -1);
  EXPECT_EQ(Find(kCtlMixerCell, 8, 0), -1);
}

TEST(MixTextTest, ALongFooterEndsInADot) {
  const std::string fonts = testfonts::RealFontFolder();
  if (fonts.empty()) GTEST_SKIP() << "interface fonts missing";
  Canvas canvas;
  ASSERT_TRUE(canvas.LoadFonts(fonts));
  const std::string fits = FitTextWithDot(canvas, kFontMono, "OK", 7.5f, 43.5f);
  EXPECT_EQ(fits, "OK");
  const std::string cut = FitTextWithDot(canvas, kFontMono, "GRANULAR CLOUD", 7.5f, 43.5f);
  ASSERT_GE(cut.size(), 2u);
  EXPECT_EQ(cut.back(), '.');
  EXPECT_LE(canvas.MeasureText(kFontMono, cut, 7.5f), 43.5f);
  EXPECT_EQ(std::string("GRANULAR CLOUD").rfind(cut.substr(0, cut.size() - 1), 0), 0u);
  EXPECT_NE(cut[cut.size() - 2], ' ');  // trailing spaces go before the dot
  EXPECT_EQ(FittingTextSize(canvas, kFontMono, "SMPL", {8.0f, 7.5f}, 6.0f, 29.5f), 8.0f);
  EXPECT_EQ(FittingTextSize(canvas, kFontMono, "A VERY LONG NAME", {8.0f, 7.5f}, 6.0f, 29.5f), 6.0f);
}

TEST(FxPictureTest, DelayAndShifterFigures) {
  struct Spacing {
    float beats, pixels;
  } spacings[] = {{4.0f, 60.0f}, {0.125f, 6.0f}, {1.0f, 28.0f}, {0.5f, 14.0f}};
  for (const auto& c : spacings) EXPECT_FLOAT_EQ(DelayEchoSpacing(c.beats), c.pixels) << c.beats;
  // PITCH 0.75 is +12 semitones: each step 10.8 pixels higher until 82.
  float ys[5], alphas[5];
  ASSERT_EQ(ShiftSteps(0.75f, 1.0f, ys, alphas), 5);
  const float expected[5] = {103.2f, 92.4f, 82.0f, 82.0f, 82.0f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(ys[i], expected[i], 1e-4f) << i;
  EXPECT_FLOAT_EQ(alphas[0], 0.3f + 0.7f * 0.95f);
  EXPECT_EQ(ShiftTag(0.75f), "+12 ST");
  EXPECT_EQ(ShiftTag(0.25f), "-12 ST");
  EXPECT_EQ(ShiftTag(0.5f), "+0 ST");
  // A short feedback stops the steps early: 0.2 -> 0.04 after one.
  EXPECT_EQ(ShiftSteps(0.25f, 0.0f, ys, alphas), 1);
  EXPECT_FLOAT_EQ(ys[0], 124.8f);
}

TEST(SongTextTest, LengthLine) {
  EXPECT_EQ(SongLengthText(16, 120.0f), "16 BARS  0:32");
  EXPECT_EQ(SongLengthText(36, 124.0f), "36 BARS  1:09");
  EXPECT_EQ(SongLengthText(1, 5.0f), "1 BARS  0:12");  // tempo held at 20
}

TEST_F(ExtraPagesTest, SongRowOperations) {
  app->page = kSong;
  project->song_length = 3;
  for (int r = 0; r < 3; ++r) {
    project->song[r].repeats = static_cast<uint8_t>(r + 1);
    for (int v = 0; v < kVoiceCount; ++v) project->song[r].pattern[v] = static_cast<int8_t>(r);
  }
  engine->current_pattern.store(4);
  app->song_row = 1;
  struct Case {
    int action;
    const char* message;
    int length;
    int row2_repeats, row2_pattern;
  } cases[] = {
      // The action row is index 1, shown as row 2.
      {3, "ROW ADDED BELOW ROW 2", 4, 4, 4},  // after it: 4 bars of the edit pattern
      {4, "ROW 2 DUPLICATED", 5, 2, 1},       // a copy of it
      {5, "ROW 2 DELETED", 4, 4, 4},          // it goes, the rows after it move up
      {6, "ROW 2 = PATTERN 05", 4, 4, 4},
      {0, "START PLAYS THE SONG", 4, 4, 4},
      {0, "START PLAYS PATTERNS", 4, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    app->message.clear();
    app->song_row = 1;
    SongClick(*app, MakeControl(0, 0, 0, 0, kCtlSongItem, c.action));
    EXPECT_EQ(app->message, c.message);
    EXPECT_EQ(project->song_length, c.length);
    EXPECT_EQ(project->song[2].repeats, c.row2_repeats);
    EXPECT_EQ(project->song[2].pattern[7], c.row2_pattern);
  }
  EXPECT_EQ(project->song[1].pattern[0], 4);  // FILL ROW

  // Full and single-row songs.
  project->song_length = 64;
  SongClick(*app, MakeControl(0, 0, 0, 0, kCtlSongItem, 3));
  EXPECT_EQ(app->message, "SONG IS FULL (64 ROWS)");
  SongClick(*app, MakeControl(0, 0, 0, 0, kCtlSongItem, 4));
  EXPECT_EQ(project->song_length, 64);
  project->song_length = 1;
  project->song[0].repeats = 9;
  app->message.clear();
  SongClick(*app, MakeControl(0, 0, 0, 0, kCtlSongItem, 5));
  EXPECT_EQ(app->message, "");
  EXPECT_EQ(project->song_length, 1);
  EXPECT_EQ(project->song[0].repeats, 4);
  EXPECT_EQ(project->song[0].pattern[9], 0);
}

// ADD ROW and DUPLICATE open a row after the action row and shift the rest
// down whole: wherever the row is, the song's last row survives as the new
// last row and nothing else moves.
TEST_F(ExtraPagesTest, InsertingARowAnywhereKeepsEveryRowAfterIt) {
  app->page = kSong;
  engine->current_pattern.store(9);
  struct Case {
    int action, row;
  };
  const Case cases[] = {{3, 0}, {3, 2}, {3, 4}, {3, 5}, {4, 0}, {4, 2}, {4, 4}, {4, 5}};
  constexpr int kRows = 6;
  // Row r: r + 1 bars, voice v playing pattern (r + v) % 16 (rests on voice 9).
  auto fill = [&] {
    project->song_length = kRows;
    for (int r = 0; r < kRows; ++r) {
      project->song[r].repeats = static_cast<uint8_t>(r + 1);
      for (int v = 0; v < kVoiceCount; ++v)
        project->song[r].pattern[v] = static_cast<int8_t>(v == 9 ? -1 : (r + v) % 16);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "action " << c.action << " at row " << c.row);
    fill();
    SongRow before[kRows];
    for (int r = 0; r < kRows; ++r) before[r] = project->song[r];
    SongRow added{};
    added.repeats = 4;
    for (int v = 0; v < kVoiceCount; ++v) added.pattern[v] = 9;
    const SongRow& opened = c.action == 3 ? added : before[c.row];
    app->song_row = c.row;
    SongClick(*app, MakeControl(0, 0, 0, 0, kCtlSongItem, c.action));
    ASSERT_EQ(project->song_length, kRows + 1);
    for (int r = 0; r <= kRows; ++r) {
      const SongRow& want = r <= c.row ? before[r] : r == c.row + 1 ? opened : before[r - 1];
      EXPECT_EQ(project->song[r].repeats, want.repeats) << "row " << r;
      for (int v = 0; v < kVoiceCount; ++v)
        EXPECT_EQ(project->song[r].pattern[v], want.pattern[v]) << "row " << r << " voice " << v;
    }
    EXPECT_EQ(app->song_row, c.row);
  }
}

TEST_F(ExtraPagesTest, SongAdjustments) {
  app->page = kSong;
  project->song_length = 3;
  project->song[2].repeats = 2;
  project->song[2].pattern[3] = 6;
  // ROWS: +4 copies the last row; the length stays in 1..64.
  AdjustOn(kCtlSongItem, 2, 0, kRight);
  EXPECT_EQ(project->song_length, 7);
  EXPECT_EQ(project->song[6].repeats, 2);
  EXPECT_EQ(project->song[6].pattern[3], 6);
  AdjustOn(kCtlSongItem, 2, 0, kLeft);
  EXPECT_EQ(project->song_length, 3);
  for (int i = 0; i < 3; ++i) AdjustOn(kCtlSongItem, 2, 0, kDown);
  EXPECT_EQ(project->song_length, 1);
  project->song_length = 3;
  // Pattern cells: rest <-> 01, stops at 16 and at a rest.
  struct Case {
    int start, button, end;
  } cells[] = {{-1, kUp, 0}, {0, kDown, -1}, {-1, kDown, -1}, {15, kUp, 15}, {13, kRight, 15}, {2, kLeft, -1}};
  for (const auto& c : cells) {
    project->song[0].pattern[2] = static_cast<int8_t>(c.start);
    AdjustOn(kCtlSongRow, 0, 3, c.button);
    EXPECT_EQ(project->song[0].pattern[2], c.end) << c.start;
  }
  EXPECT_EQ(FormatPatternNumber(-1), "--");
  EXPECT_EQ(FormatPatternNumber(0), "01");
  EXPECT_EQ(FormatPatternNumber(15), "16");
  // Repeats stop at 1 and 16; coarse steps by 4.
  project->song[0].repeats = 14;
  AdjustOn(kCtlSongRow, 0, 0, kRight);
  EXPECT_EQ(project->song[0].repeats, 16);
  project->song[0].repeats = 3;
  AdjustOn(kCtlSongRow, 0, 0, kLeft);
  EXPECT_EQ(project->song[0].repeats, 1);
  // X: any pattern -> all rests; all rests -> the edit pattern.
  engine->current_pattern.store(2);
  Focus(kCtlSongRow, 1, 4);
  Tap(kX);
  for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(project->song[1].pattern[v], -1);
  Tap(kX);
  for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(project->song[1].pattern[v], 2);
}

TEST_F(ExtraPagesTest, SongScrollsAndYPlaysFromARow) {
  project->song_length = 20;
  app->page = kSong;
  app->song_row = 19;
  app->RebuildControls();
  EXPECT_EQ(app->song_scroll, 7);
  EXPECT_EQ(Find(kCtlSongRow, 5, 0), -1);
  EXPECT_GE(Find(kCtlSongRow, 7, 0), 0);
  // UP from the first shown row scrolls back a row at a time.
  Focus(kCtlSongRow, 7, 3);
  Tap(kUp);
  app->RebuildControls();
  EXPECT_EQ(app->song_scroll, 6);
  ASSERT_NE(app->SelectedControl(), nullptr);
  EXPECT_EQ(app->SelectedControl()->index, 6);
  EXPECT_FLOAT_EQ(app->SelectedControl()->y, 76.0f);
  // Back to row 0 (from the actions column, which keeps song_row).
  Focus(kCtlSongItem, 0);
  app->song_row = 0;
  app->RebuildControls();
  EXPECT_EQ(app->song_scroll, 0);
  EXPECT_EQ(Find(kCtlSongRow, 13, 0) >= 0 ? app->controls[Find(kCtlSongRow, 13, 0)].y : 0.0f, 500.0f);

  std::vector<int> kinds;
  app->event_tap = [&kinds](const AudioEvent& e) { kinds.push_back(e.kind); };
  project->song_mode = 0;
  Focus(kCtlSongRow, 4, 2);
  Tap(kY);
  EXPECT_EQ(project->song_mode, 1);
  EXPECT_EQ(engine->song_start_row.load(), 4);
  EXPECT_EQ(kinds, (std::vector<int>{kStop, kPlay}));
  EXPECT_EQ(app->message, "SONG FROM ROW 5");
}

TEST_F(ExtraPagesTest, ScaleAdjustmentsCopyAndAudition) {
  app->page = kScale;
  struct Case {
    int column, start, button, end;
  } cases[] = {
      {0, 0, kLeft, 11}, {0, 11, kRight, 0}, {0, 3, kUp, 4},       // root wraps
      {1, 19, kUp, 0},   {1, 0, kDown, 19},                        // scale wraps
      {2, 1, kRight, 1}, {2, 1, kLeft, 0},   {3, 0, kUp, 1},       // snap: right on, left off
      {4, 0, kDown, 0},  {4, 17, kUp, 17},   {4, 16, kRight, 17},  // MIDI in: OFF..ALL
      {5, 16, kUp, 16},  {5, 0, kLeft, 0},                         // MIDI out: OFF..16
  };
  for (const Case& c : cases) {
    VoiceScale& sc = project->scale[2];
    int32_t* field_int = c.column == 4 ? &settings.midi_in_ch[2] : c.column == 5 ? &settings.midi_out_ch[2] : nullptr;
    uint8_t* fields[4] = {&sc.root, &sc.scale, &sc.snap_notes, &sc.snap_mod};
    if (field_int) *field_int = c.start;
    else *fields[c.column] = static_cast<uint8_t>(c.start);
    AdjustOn(kCtlScaleRow, 2, c.column, c.button);
    EXPECT_EQ(field_int ? *field_int : *fields[c.column], c.end) << c.column << " " << c.start;
  }
  // X copies root and scale, never the snap flags.
  project->scale[3] = VoiceScale{4, 7, 1, 0};
  project->scale[6].snap_mod = 1;
  Focus(kCtlScaleRow, 3, 2);
  Tap(kX);
  for (int v = 0; v < kVoiceCount; ++v) {
    EXPECT_EQ(project->scale[v].root, 4);
    EXPECT_EQ(project->scale[v].scale, 7);
  }
  EXPECT_EQ(project->scale[6].snap_mod, 1);
  EXPECT_EQ(project->scale[5].snap_notes, 0);
  EXPECT_EQ(app->message, std::string("ALL VOICES: E ") + ScaleName(7));
  // Y sounds the root while held, and the note ends on release.
  std::vector<AudioEvent> sent;
  app->event_tap = [&sent](const AudioEvent& e) { sent.push_back(e); };
  app->Button(kY, true);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, kNoteOn);
  EXPECT_EQ(sent[0].voice, 3);
  EXPECT_EQ(sent[0].a, 64);
  app->Button(kY, false);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].kind, kNoteOff);
  EXPECT_EQ(sent[1].a, 64);
  // A on MIDI IN opens its list; each row applies at once, a cancel restores.
  settings.midi_in_ch[3] = 2;
  ClickOn(kCtlScaleRow, 3, 4);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "V4  MIDI IN CHANNEL");
  EXPECT_EQ(app->list.items.size(), 18u);
  EXPECT_EQ(app->list.items[17], "ALL");
  Tap(kDown);
  EXPECT_EQ(settings.midi_in_ch[3], 3);
  Tap(kB);
  EXPECT_EQ(settings.midi_in_ch[3], 2);
}

TEST_F(ExtraPagesTest, ImagePickerListsWhatTheLoaderReads) {
  char pattern[] = "/tmp/fent_img_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  Start(dir);
  std::filesystem::create_directories(dir + "/images");
  const uint8_t grey[4] = {10, 20, 30, 40};
  for (const char* name : {"b.png", "a.JPG", "c.jpeg", "B.PNG"}) WriteTestPng(dir + "/images/" + name, grey, 2, 2, 1);
  for (const char* name : {"old.bmp", "anim.gif", "notes.txt"}) {
    std::FILE* f = std::fopen((dir + "/images/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  app->page = kImage;
  app->OpenImagePicker();
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "LOAD IMAGE  (IMAGES FOLDER)");
  EXPECT_EQ(app->list.items, (std::vector<std::string>{"(NO IMAGE)", "B.PNG", "a.JPG", "b.png", "c.jpeg"}));
  EXPECT_EQ(app->list.selection, 0);
  // Moving decodes nothing; the commit loads the chosen picture.
  Tap(kDown);
  EXPECT_EQ(engine->image_scan.loaded, 0);
  Tap(kDown);
  Tap(kA);
  EXPECT_STREQ(project->image_file, "a.JPG");
  EXPECT_EQ(engine->image_scan.loaded, 1);
  app->OpenImagePicker();
  EXPECT_EQ(app->list.selection, 2);
  Tap(kB);
  std::filesystem::remove_all(dir);
}

TEST_F(ExtraPagesTest, ImageKnobsStepOrOpenTheirList) {
  app->page = kImage;
  project->image[1] = 0.0f;  // DIRECTION: FORWARD
  ClickOn(kCtlImageRow, 2);
  EXPECT_FLOAT_EQ(project->image[1], 0.5f);
  ClickOn(kCtlImageRow, 2);
  EXPECT_FLOAT_EQ(project->image[1], 1.0f);
  ClickOn(kCtlImageRow, 2);
  EXPECT_FLOAT_EQ(project->image[1], 0.0f);
  project->image[3] = 0.0f;  // RANGE toggles
  ClickOn(kCtlImageRow, 4);
  EXPECT_FLOAT_EQ(project->image[3], 1.0f);
  const float smoothing = project->image[2];
  ClickOn(kCtlImageRow, 3);
  EXPECT_FLOAT_EQ(project->image[2], smoothing);
  EXPECT_FALSE(app->list.open);
  ClickOn(kCtlImageRow, 1);  // SCAN LENGTH: 8 options, a list
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "IMAGE  SCAN LENGTH");
  Tap(kDown);
  Tap(kA);
  EXPECT_NEAR(project->image[0], static_cast<float>(app->list.initial + 1) / 7.0f, 0.15f);
}

using pagetest::TestModPlugin;

// The MOD page of an App whose engine hosts the test modulation plug-in,
// with a fresh project.
struct ModPageRig {
  static bool Reset(ProjectState& project, AudioEngine& engine) {
    std::lock_guard<std::mutex> lock(engine.engine_mutex);
    ResetProject(project, engine);
    return true;
  }
  ModPageRig() {
    app.writes_enabled = false;
    app.SetPage(kMod);
  }
  TestModPlugin plugin;
  ProjectState project;
  Settings settings;
  AudioEngine engine{project, settings, &plugin};
  bool reset = Reset(project, engine);
  App app{&project, &settings, &engine, nullptr, nullptr, "/nonexistent-fentrola-test"};
};

TEST(ModPageTest, TabsKnobsAndTheCallsThePluginGets) {
  ModPageRig rig;
  TestModPlugin& plugin = rig.plugin;
  ProjectState& project = rig.project;
  App& app = rig.app;
  // Eight tabs of 72, then nine knobs in one row.
  std::vector<Control> tabs, knobs;
  for (const Control& c : app.controls) (c.type == kCtlModTab ? tabs : knobs).push_back(c);
  ASSERT_EQ(tabs.size(), 8u);
  EXPECT_FLOAT_EQ(tabs[7].x, 16 + 76 * 7);
  EXPECT_FLOAT_EQ(tabs[7].w, 72);
  ASSERT_EQ(knobs.size(), 9u);
  EXPECT_FLOAT_EQ(knobs[8].x, 16 + 67.5f * 8);
  EXPECT_FLOAT_EQ(knobs[8].y, 106);

  // A on the two-option knob toggles it and tells the plug-in.
  app.focus[kMod] = 8;  // knob 0
  app.Button(kA, true);
  app.Button(kA, false);
  EXPECT_FLOAT_EQ(project.mod_values[0][0], 1.0f);
  ASSERT_EQ(plugin.changes.size(), 1u);
  EXPECT_EQ(plugin.changes[0].section, 0);
  EXPECT_EQ(plugin.changes[0].param, 0);
  EXPECT_FLOAT_EQ(plugin.changes[0].value, 1.0f);

  // The body: tall for nine knobs, short for section 1 with 18 shown.
  std::vector<uint32_t> pixels(640 * 480, 0);
  Canvas canvas;
  canvas.SetTarget(pixels.data(), 640, 480, 640);
  app.DrawModPage(canvas);
  EXPECT_FLOAT_EQ(plugin.body_y, 166);
  EXPECT_FLOAT_EQ(plugin.body_h, 262);
  EXPECT_EQ(plugin.drawn_focus, 0);
  for (int i = 0; i < 20; ++i) app.AdjustControl(tabs[0], 1, false);
  EXPECT_EQ(app.mod_tab, 7);  // never beyond the eighth tab
  app.mod_tab = 1;
  app.RebuildControls();
  int shown = 0;
  for (const Control& c : app.controls) shown += c.type == kCtlModParam;
  EXPECT_EQ(shown, 18);
  app.focus[kMod] = 0;  // a tab
  app.DrawModPage(canvas);
  EXPECT_EQ(plugin.drawn_section, 1);
  EXPECT_EQ(plugin.drawn_focus, -1);
  EXPECT_FLOAT_EQ(plugin.body_y, 228);
  EXPECT_FLOAT_EQ(plugin.body_h, 200);
  // X steps the section.
  app.Button(kX, true);
  app.Button(kX, false);
  EXPECT_EQ(app.mod_tab, 2);
}

// Turning a knob with A held and the D-pad tells the plug-in which knob of
// which section moved and to what, and hands it the values with the change
// already in place.
TEST(ModPageTest, TurningAKnobTellsThePlugin) {
  ModPageRig rig;
  TestModPlugin& plugin = rig.plugin;
  ProjectState& project = rig.project;
  App& app = rig.app;
  struct Case {
    int section, knob, button;
    float before, after;
  };
  const Case cases[] = {
      {0, 3, kRight, 0.5f, 0.55f},  // coarse
      {0, 3, kDown, 0.5f, 0.49f},   // fine
      {0, 8, kLeft, 0.3f, 0.25f},
      {0, 0, kRight, 0.0f, 1.0f},   // the two-option list
      {2, 17, kUp, 0.7f, 0.71f},
      {5, 1, kLeft, 0.02f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "section " << c.section << " knob " << c.knob);
    app.mod_tab = c.section;
    app.RebuildControls();
    int at = -1;
    for (int i = 0; i < static_cast<int>(app.controls.size()); ++i) {
      const Control& k = app.controls[i];
      if (k.type == kCtlModParam && k.index == c.section && k.param == c.knob) at = i;
    }
    ASSERT_GE(at, 0);
    app.focus[kMod] = at;
    project.mod_values[c.section][c.knob] = c.before;
    const size_t told = plugin.changes.size();
    app.Button(kA, true);
    app.Button(c.button, true);
    app.Button(c.button, false);
    app.Button(kA, false);
    EXPECT_NEAR(project.mod_values[c.section][c.knob], c.after, 1e-6f);
    ASSERT_EQ(plugin.changes.size(), told + 1);
    const TestModPlugin::Change& change = plugin.changes.back();
    EXPECT_EQ(change.section, c.section);
    EXPECT_EQ(change.param, c.knob);
    EXPECT_NEAR(change.value, c.after, 1e-6f);
    EXPECT_NEAR(change.in_block, c.after, 1e-6f);
  }
}

TEST_F(ExtraPagesTest, WithoutAModPluginThePageTakesNothing) {
  Layout(kMod);
  EXPECT_TRUE(app->controls.empty());
  EXPECT_FALSE(app->ClickMod(MakeControl(0, 0, 1, 1, kCtlModTab, 0)));
  EXPECT_FALSE(app->AdjustModControl(MakeControl(0, 0, 1, 1, kCtlModParam, 0, 0), 1, false));
}

}  // namespace
}  // namespace fent
