// The SONG page worked with the buttons: a length made shorter hides rows
// without losing them, and the row actions show and name the row they take.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/project/ProjectWriter.h"
#include "core/project/SharedValue.h"
#include "ui/canvas/Canvas.h"
#include "ui/pages/ButtonSessionTest.h"
#include "ui/pages/RecordedScreen.h"

namespace fent {
namespace {

constexpr int kModeAction = 0, kRowsAction = 2, kAddRow = 3, kDuplicate = 4, kDeleteRow = 5, kFillRow = 6;

class SongPageTest : public pagetest::ButtonSessionTest {
 protected:
  void SetUp() override {
    ButtonSessionTest::SetUp();
    app().SetPage(kSong);
  }
  ProjectState& P() { return *f_->project; }
  // Row r: r + 1 bars, every voice on pattern r (rows 0..n - 1 in use).
  void Fill(int n) {
    P().song_length = n;
    for (int r = 0; r < n; ++r) SetRow(P().song[r], r + 1, r);
  }
  static void SetRow(SongRow& row, int bars, int pattern) {
    row.repeats = static_cast<uint8_t>(bars);
    for (int8_t& cell : row.pattern) cell = static_cast<int8_t>(pattern);
  }
  // "bars/pattern" of the row, with "mixed" when its voices differ.
  std::string Row(int r) {
    const SongRow& row = P().song[r];
    for (int8_t cell : row.pattern) {
      if (cell != row.pattern[0]) return "mixed";
    }
    return std::to_string(row.repeats) + "/" + std::to_string(row.pattern[0]);
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < P().song_length; ++r) rows.push_back(Row(r));
    return rows;
  }
  void FocusOn(int type, int index, int param = 0) {
    app().RebuildControls();
    const int i = f_->Find(type, index, param);
    ASSERT_GE(i, 0) << type << " " << index << " " << param;
    app().focus[kSong] = i;
  }
  // From a song row, RIGHT into the actions column, then UP or DOWN to the
  // action, as a player gets there.
  void GoToAction(int action) {
    for (int i = 0; i < 14 && Focused().type == kCtlSongRow; ++i) Tap(kRight);
    for (int i = 0; i < 8 && Focused().type == kCtlSongItem && Focused().index != action; ++i) {
      Tap(Focused().index < action ? kDown : kUp);
    }
    ASSERT_EQ(Focused().type, kCtlSongItem);
    ASSERT_EQ(Focused().index, action);
  }
  // A + the D-pad on ROWS.
  void Rows(int button, int times = 1) {
    FocusOn(kCtlSongItem, kRowsAction);
    Hold(kA, button, times);
  }
  // The song rows the drawn page marks: a bright outline around the whole
  // row, seen left of the row number and above it, where nothing else is
  // drawn.
  std::vector<int> MarkedRows() {
    std::vector<uint32_t> pixels(640 * 480, 0);
    Canvas canvas;
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    app().running_time = 0.2618f;  // the focus outline at its brightest
    app().Draw(canvas);
    auto bright = [&pixels](int x, int y) {
      const uint32_t p = pixels[static_cast<size_t>(y) * 640 + x];
      return ((p >> 16) & 0xFF) > 110 && ((p >> 8) & 0xFF) > 110 && (p & 0xFF) > 110;
    };
    std::vector<int> marked;
    for (int k = 0; k < 13 && app().song_scroll + k < P().song_length; ++k) {
      const int g = 27 * k;
      if (bright(12, g + 87) && bright(30, g + 74)) marked.push_back(app().song_scroll + k);
    }
    return marked;
  }
};

using Shown = std::vector<std::string>;

// A + DOWN then A + UP, and A + LEFT then A + RIGHT, give back the rows the
// shorter song hid, exactly as they were.
TEST_F(SongPageTest, GrowingTheLengthBackBringsBackTheHiddenRows) {
  Fill(5);
  const Shown whole = Rows();
  Rows(kDown);
  EXPECT_EQ(P().song_length, 4);
  Rows(kUp);
  EXPECT_EQ(Rows(), whole);

  Rows(kLeft);
  EXPECT_EQ(P().song_length, 1);
  Rows(kRight);
  EXPECT_EQ(Rows(), whole);

  // Down by one four times, then up by four at once, and the other way.
  Rows(kDown, 4);
  Rows(kRight);
  EXPECT_EQ(Rows(), whole);
  Rows(kLeft);
  Rows(kUp, 4);
  EXPECT_EQ(Rows(), whole);
}

// Only rows never in use since the project was begun take a copy of the row
// above them; once shown, they are kept like the others.
TEST_F(SongPageTest, RowsNeverInUseTakeACopyOfTheLastRow) {
  Fill(3);
  Rows(kDown);
  Rows(kRight);  // 2 -> 6: row 2 comes back, rows 3..5 are new
  EXPECT_EQ(Rows(), (Shown{"1/0", "2/1", "3/2", "3/2", "3/2", "3/2"}));
  SetRow(P().song[4], 9, 7);
  Rows(kLeft);
  Rows(kUp, 4);
  EXPECT_EQ(Rows(), (Shown{"1/0", "2/1", "3/2", "3/2", "9/7", "3/2"}));
  Rows(kUp);
  EXPECT_EQ(Row(6), "3/2");
}

// ADD ROW, DUPLICATE and DELETE ROW move the hidden rows with the rest of
// the song, so a longer length still brings them back in order.
TEST_F(SongPageTest, RowActionsKeepTheHiddenRowsInOrder) {
  Fill(5);
  Rows(kDown, 2);  // 0 1 2 | 3 4 hidden
  f_->engine->current_pattern.store(9);
  FocusOn(kCtlSongRow, 0, 1);
  GoToAction(kAddRow);
  Tap(kA);
  EXPECT_EQ(Rows(), (Shown{"1/0", "4/9", "2/1", "3/2"}));
  FocusOn(kCtlSongRow, 2, 1);
  GoToAction(kDeleteRow);
  Tap(kA);
  Tap(kA);  // the row shown 03 goes, then the one moved up into its place
  EXPECT_EQ(Rows(), (Shown{"1/0", "4/9"}));
  Rows(kUp, 3);
  EXPECT_EQ(Rows(), (Shown{"1/0", "4/9", "4/3", "5/4", "5/4"}));
}

// Rows beyond the length are not saved, so a project loaded or begun has
// none to bring back: growing its song copies its last row.
TEST_F(SongPageTest, LoadingOrBeginningAProjectKeepsNoHiddenRows) {
  Fill(5);
  Rows(kDown, 3);  // 0 1 | 2 3 4 hidden
  const std::string text = SaveProjectText(P());
  EXPECT_NE(text.find("\nsong 1 "), std::string::npos);
  EXPECT_EQ(text.find("\nsong 2 "), std::string::npos);
  app().SaveSlot(0);
  ASSERT_EQ(app().message, "SAVED TO SLOT 01");

  // A new project, begun on the SYS page: its row 0 changed, then its song
  // made longer.
  Tap(kMenu);
  ASSERT_EQ(app().page, kSys);
  for (int i = 0; i < 8 && Focused().index != 3; ++i) Tap(kDown);
  ASSERT_EQ(Focused().index, 3);  // NEW PROJECT
  Tap(kA);
  Tap(kA);
  ASSERT_EQ(app().message, "NEW PROJECT");
  Tap(kMenu);
  for (int i = 0; i < kPageCount && app().page != kSong; ++i) Tap(kR1);
  ASSERT_EQ(app().page, kSong);
  SetRow(P().song[0], 7, 3);
  Rows(kRight);
  EXPECT_EQ(Rows(), (Shown{"7/3", "7/3", "7/3", "7/3", "7/3"}));

  // The saved project again: its two rows, and copies of its last one.
  ASSERT_TRUE(app().LoadSlot(0));
  EXPECT_EQ(Rows(), (Shown{"1/0", "2/1"}));
  Rows(kUp, 3);
  EXPECT_EQ(Rows(), (Shown{"1/0", "2/1", "2/1", "2/1", "2/1"}));
}

// While ADD ROW, DUPLICATE, DELETE ROW or FILL ROW has the focus, the row it
// takes stays marked on the grid, and the message names it by the number the
// grid shows.
TEST_F(SongPageTest, EachRowActionMarksAndNamesTheRowItTakes) {
  const struct {
    int length, row, action;
    const char* message;
    Shown after;  // rows 1..4 of the song after the action
  } cases[] = {
      {6, 2, kAddRow, "ROW ADDED BELOW ROW 3", {"2/1", "3/2", "4/9", "4/3"}},
      {6, 2, kDuplicate, "ROW 3 DUPLICATED", {"2/1", "3/2", "3/2", "4/3"}},
      {6, 2, kDeleteRow, "ROW 3 DELETED", {"2/1", "4/3", "5/4", "6/5"}},
      {6, 2, kFillRow, "ROW 3 = PATTERN 10", {"2/1", "3/9", "4/3", "5/4"}},
      // Far down a long song, the list scrolled.
      {20, 16, kDeleteRow, "ROW 17 DELETED", {"2/1", "3/2", "4/3", "5/4"}},
      {20, 19, kDuplicate, "ROW 20 DUPLICATED", {"2/1", "3/2", "4/3", "5/4"}},
  };
  f_->engine->current_pattern.store(9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Fill(c.length);
    app().song_row = -1;
    app().song_scroll = 0;
    FocusOn(kCtlSongRow, 0, 1);
    for (int i = 0; i < c.row; ++i) Tap(kDown);
    ASSERT_EQ(Focused().index, c.row);
    EXPECT_TRUE(MarkedRows().empty());  // a focused cell is glowing itself
    GoToAction(c.action);
    EXPECT_EQ(MarkedRows(), std::vector<int>{c.row});
    Tap(kA);
    EXPECT_EQ(app().message, c.message);
    const Shown rows = Rows();
    EXPECT_EQ(Shown(rows.begin() + 1, rows.begin() + 5), c.after);
    // The mark stays where the next press acts.
    const std::vector<int> still{std::min(c.row, P().song_length - 1)};
    EXPECT_EQ(MarkedRows(), still);
  }
  // MODE, LOOP and ROWS take no row: none is marked.
  for (int action : {0, 1, kRowsAction}) {
    FocusOn(kCtlSongItem, action);
    EXPECT_TRUE(MarkedRows().empty()) << action;
  }
}

// The demo in song mode, started with Y from a row, at 300 BPM (1.92 ticks a
// block); renders through the App's engine and reads the header's song box
// with the page's position lines.
class SongPositionTest : public SongPageTest {
 protected:
  // False (with a failure) when the interface fonts are missing.
  bool StartDemoFrom(int row, bool loop) {
    f_->Start(dir_);
    if (!screen_.fonts_ok) return false;
    app().LoadStartupState();  // the demo
    EXPECT_EQ(P().song_length, 5);
    SharedStore(P().bpm, 300.0f);
    SharedStore(P().song_loop, static_cast<uint8_t>(loop));
    f_->engine->Start(0);
    app().SetPage(kSong);
    FocusOn(kCtlSongItem, kModeAction);
    Tap(kA);
    EXPECT_EQ(app().message, "START PLAYS THE SONG");
    FocusOn(kCtlSongRow, row, 1);
    Tap(kY);
    return true;
  }
  // Renders until the transport reaches `tick` (or stops), in a bounded
  // number of blocks.
  void PlayTo(double tick, const char* what) {
    AudioEngine& engine = *f_->engine;
    std::vector<float> out(2 * kBlockFrames);
    for (int i = 0; i < 4000; ++i) {
      if (engine.playing.load() && engine.tick() >= tick) return;
      if (i > 2 && !engine.playing.load()) return;  // stopped: the caller looks
      engine.Process(out.data(), kBlockFrames);
    }
    FAIL() << "waited for " << what;
  }
  std::string Position() {
    std::string shown = app().StatusBoxes().back().text;
    for (const std::string& t : screen_.Frame(app(), pagetest::kScreenSizes[0]).texts) {
      const bool row_line = t.rfind("ROW ", 0) == 0 && t.find("  BAR ") != std::string::npos;
      const bool bar_line = t.rfind("BAR ", 0) == 0 && t.find(" OF ") != std::string::npos;
      if (row_line || bar_line || t == "STOPPED") shown += " | " + t;
    }
    return shown;
  }
  pagetest::RecordedScreen screen_;
};

// The demo in song mode, its last row (4 bars) playing, ROWS down to 4: the
// hidden row plays out the bar it is in, then the song loops to its first
// row or stops, as at its end. Meanwhile the page and the header name the
// song's last bar, never a row or bar beyond the song.
TEST_F(SongPositionTest, AHiddenRowPlaysOutItsBarAndNoScreenCountsPastTheSong) {
  const struct {
    bool loop;
    const char* after;  // the header and the page's position after the bar line
  } cases[] = {
      {true, "SONG 01 | ROW 1  BAR 1/2 | BAR 1 OF 10"},
      {false, "SONG 04 | STOPPED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop ? "looping" : "not looping");
    if (!StartDemoFrom(4, c.loop)) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
    ASSERT_EQ(P().song[4].repeats, 4);
    ASSERT_EQ(app().message, "SONG FROM ROW 5");
    AudioEngine& engine = *f_->engine;

    PlayTo(384.0 * 1.5, "halfway through the row's second bar");
    ASSERT_TRUE(engine.playing.load());
    ASSERT_EQ(engine.song_row.load(), 4);
    EXPECT_EQ(Position(), "SONG 05 | ROW 5  BAR 2/4 | BAR 12 OF 14");
    Rows(kDown);
    ASSERT_EQ(P().song_length, 4);
    // The rest of the bar: row 5's patterns go on (voice 1 rests in row 4),
    // and every screen names the song's last bar.
    EXPECT_EQ(Position(), "SONG 04 | ROW 4  BAR 2/2 | BAR 10 OF 10");
    PlayTo(384.0 * 2 - 4.0, "the end of the bar");
    EXPECT_EQ(engine.voice_pattern[0].load(), 1);
    EXPECT_EQ(Position(), "SONG 04 | ROW 4  BAR 2/2 | BAR 10 OF 10");

    PlayTo(384.0 * 2 + 4.0, "the bar line");
    EXPECT_EQ(Position(), c.after);
    if (c.loop) {
      EXPECT_TRUE(engine.playing.load());
      EXPECT_DOUBLE_EQ(engine.song_row_tick(), 384.0 * 2);
      EXPECT_EQ(engine.voice_pattern[0].load(), -1);  // row 1: voice 1 rests
      EXPECT_EQ(engine.voice_pattern[6].load(), 0);
    } else {
      EXPECT_FALSE(engine.playing.load());
      EXPECT_NEAR(engine.tick(), 384.0 * 2, 2.0);
    }
  }
}


// BARS changed on the row that plays: the page names no bar beyond the bars
// it holds now, and the row ends (or goes on) as they say.
TEST_F(SongPositionTest, TheRowThatPlaysIsNamedWithinTheBarsItHoldsNow) {
  const struct {
    const char* what;
    int row;            // started from
    double at;          // ticks into the row when its bars change
    int button, times;  // A + that D-pad direction on its BARS cell
    const char* after_change;
    double later;
    const char* then;
  } cases[] = {
      // Row 5, 4 bars, lowered to 1 in its bar 3: it ends at the next bar
      // line and the song loops.
      {"lowered below the bar playing", 4, 384.0 * 2.5, kDown, 3, "SONG 05 | ROW 5  BAR 1/1 | BAR 11 OF 11",
       384.0 * 3 + 4.0, "SONG 01 | ROW 1  BAR 1/2 | BAR 1 OF 11"},
      // Row 4, 2 bars, raised to 4 in its first bar: it plays them.
      {"raised in its first bar", 3, 384.0 * 0.5, kUp, 2, "SONG 04 | ROW 4  BAR 1/4 | BAR 9 OF 16",
       384.0 * 2.5, "SONG 04 | ROW 4  BAR 3/4 | BAR 11 OF 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!StartDemoFrom(c.row, true)) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
    PlayTo(c.at, "the bar the change comes in");
    FocusOn(kCtlSongRow, c.row, 0);
    Hold(kA, c.button, c.times);
    EXPECT_EQ(Position(), c.after_change);
    PlayTo(c.later - 8.0, "shortly before the later look");
    const std::string before = Position();
    EXPECT_EQ(before.find("BAR 3/1"), std::string::npos) << before;
    EXPECT_EQ(before.find("BAR 13 OF 11"), std::string::npos) << before;
    PlayTo(c.later, "the later look");
    EXPECT_EQ(Position(), c.then);
  }
}

// DELETE ROW and ADD ROW above the row that plays: it plays on under its
// new number, and the row after it on the page comes next. ADD ROW and
// DUPLICATE on the row that plays: it plays out its bars under its number,
// and the row put in below it comes next.
TEST_F(SongPositionTest, RowActionsAboveOrOnTheRowThatPlaysLetItPlayOutUnderItsNumberNow) {
  const struct {
    const char* what;
    int row;  // the action row
    int action;
    const char* message;
    const char* after;  // right after the action, row 3 (4 bars) in its bar 3
    const char* next;   // after its last bar line
    int voice1, voice10;  // the patterns of voices 1 and 10 then (-1: rests)
  } cases[] = {
      // The demo's row 4 comes next: voice 1 rests, voice 10 plays pattern 2.
      {"DELETE ROW on row 2", 1, kDeleteRow, "ROW 2 DELETED", "SONG 02 | ROW 2  BAR 3/4 | BAR 5 OF 12",
       "SONG 03 | ROW 3  BAR 1/2 | BAR 7 OF 12", -1, 1},
      {"ADD ROW below row 1", 0, kAddRow, "ROW ADDED BELOW ROW 1", "SONG 04 | ROW 4  BAR 3/4 | BAR 11 OF 18",
       "SONG 05 | ROW 5  BAR 1/2 | BAR 13 OF 18", -1, 1},
      // The new row (4 bars, every voice on the pattern being edited), or
      // the copy (voice 10 rests as in row 3).
      {"ADD ROW below the row that plays", 2, kAddRow, "ROW ADDED BELOW ROW 3",
       "SONG 03 | ROW 3  BAR 3/4 | BAR 7 OF 18", "SONG 04 | ROW 4  BAR 1/4 | BAR 9 OF 18", 0, 0},
      {"DUPLICATE the row that plays", 2, kDuplicate, "ROW 3 DUPLICATED", "SONG 03 | ROW 3  BAR 3/4 | BAR 7 OF 18",
       "SONG 04 | ROW 4  BAR 1/4 | BAR 9 OF 18", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!StartDemoFrom(2, true)) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
    PlayTo(384.0 * 2.5, "row 3's bar 3");
    ASSERT_EQ(f_->engine->song_row.load(), 2);
    FocusOn(kCtlSongRow, c.row, 1);
    GoToAction(c.action);
    Tap(kA);
    ASSERT_EQ(app().message, c.message);
    const std::string after = Position();
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(after.find("ROW 3  BAR 3/2"), std::string::npos);
    PlayTo(384.0 * 4 + 4.0, "row 3's last bar line");
    EXPECT_EQ(Position(), c.next);
    EXPECT_EQ(f_->engine->voice_pattern[0].load(), c.voice1);
    EXPECT_EQ(f_->engine->voice_pattern[9].load(), c.voice10);
  }
}

// DELETE ROW on a song of one row, while it plays, puts a new row of 4 bars
// (every voice on pattern 1) in its place: the old row plays out its bar, and
// the new one begins at the bar line and plays all its bars before the song
// ends; the page counts them.
TEST_F(SongPositionTest, DeletingTheOnlyRowWhileItPlaysBeginsItsReplacementAtTheNextBarLine) {
  if (!StartDemoFrom(0, false)) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
  AudioEngine& engine = *f_->engine;
  Rows(kLeft);
  ASSERT_EQ(P().song_length, 1);  // the demo's first row alone, 2 bars
  PlayTo(384.0 * 1.5, "the row's second bar");
  ASSERT_EQ(Position(), "SONG 01 | ROW 1  BAR 2/2 | BAR 2 OF 2");
  FocusOn(kCtlSongRow, 0, 1);
  GoToAction(kDeleteRow);
  Tap(kA);
  ASSERT_EQ(Row(0), "4/0");
  // For the rest of the old row's bar the page names the row in its place,
  // at its first bar.
  EXPECT_EQ(Position(), "SONG 01 | ROW 1  BAR 1/4 | BAR 1 OF 4");

  PlayTo(384.0 * 2 + 4.0, "the bar line");
  EXPECT_EQ(Position(), "SONG 01 | ROW 1  BAR 1/4 | BAR 1 OF 4");
  EXPECT_EQ(engine.voice_pattern[9].load(), 0) << "voice 10, which rested in the old row";
  PlayTo(384.0 * 5 + 4.0, "the new row's last bar");
  EXPECT_TRUE(engine.playing.load());
  EXPECT_EQ(Position(), "SONG 01 | ROW 1  BAR 4/4 | BAR 4 OF 4");
  PlayTo(384.0 * 7, "the song's end");
  EXPECT_FALSE(engine.playing.load());
  EXPECT_NEAR(engine.tick(), 384.0 * 6, 2.0);
}

}  // namespace
}  // namespace fent
