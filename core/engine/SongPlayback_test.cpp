// The song as it is heard: CONTINUE takes up the held place, a row lasts the
// bars it holds now, the row that plays follows the rows moved around it,
// and nothing beyond the song (or of a row taken out of it) sounds again.
// Each row r of a test song plays voice r alone, four sixteenths a bar, so
// the notes counted per voice tell which rows played and for how many bars.
#include <gtest/gtest.h>

#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectWriter.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using testing::EngineTestRig;

constexpr double kBar = 384.0;
constexpr int kNotesPerBar = 4;

struct Heard {
  int voice;
  double tick;  // the clock at the start of the block it came in
};

class SongRig {
 public:
  // Rows of the given bars, row r playing voice r; 300 BPM (1.92 ticks a
  // block).
  explicit SongRig(const std::vector<int>& bars, bool loop = false) {
    ProjectState& p = *rig.project;
    p.song_mode = 1;
    p.song_loop = loop ? 1 : 0;
    p.song_length = static_cast<int32_t>(bars.size());
    p.bpm = 300.0f;
    for (int r = 0; r < static_cast<int>(bars.size()); ++r) SetRow(r, bars[r], r);
    for (int v = 0; v < kVoiceCount; ++v) {
      for (int step = 0; step < 16; step += 16 / kNotesPerBar) p.track[v][v].steps[step].on = 1;
    }
  }
  void SetRow(int r, int bars, int voice) {
    SongRow& row = rig.project->song[r];
    row.repeats = static_cast<uint8_t>(bars);
    for (int v = 0; v < kVoiceCount; ++v) row.pattern[v] = static_cast<int8_t>(v == voice ? voice : -1);
  }
  AudioEngine& engine() { return *rig.engine; }
  double tick() { return rig.engine->tick(); }

  void Block() {
    const double t0 = tick();
    rig.Render();
    for (int v = 0; v < kVoiceCount; ++v) {
      for (int i = 0; i < rig.engine->step_event_count(v); ++i) {
        if (rig.engine->step_events(v)[i].kind == kStepNote) heard.push_back({v, t0});
      }
    }
  }
  void Blocks(int n) {
    for (int i = 0; i < n; ++i) Block();
  }
  // Plays (at least one block, which applies what was pushed) until the
  // clock reaches `until`, or the transport stops.
  ::testing::AssertionResult PlayTo(double until) {
    for (int i = 0; i < 100000; ++i) {
      if (i > 0 && (tick() >= until || !engine().playing.load())) return ::testing::AssertionSuccess();
      Block();
    }
    return ::testing::AssertionFailure() << "waited for tick " << until << "; the clock stands at " << tick();
  }
  // Plays (at least one block) until the transport stops: the song's end.
  ::testing::AssertionResult PlayToTheEnd() {
    for (int i = 0; i < 100000 && (i == 0 || engine().playing.load()); ++i) Block();
    if (engine().playing.load()) return ::testing::AssertionFailure() << "waited for the song's end";
    return ::testing::AssertionSuccess();
  }
  // Notes heard per voice, the first `voices` of them, from heard[from].
  std::vector<int> Notes(int voices, size_t from = 0) const {
    std::vector<int> n(static_cast<size_t>(voices), 0);
    for (size_t i = from; i < heard.size(); ++i) {
      if (heard[i].voice < voices) ++n[static_cast<size_t>(heard[i].voice)];
    }
    return n;
  }
  // The first note of voice v at or after heard[from] (-1: none).
  double FirstOf(int v, size_t from = 0) const {
    for (size_t i = from; i < heard.size(); ++i) {
      if (heard[i].voice == v) return heard[i].tick;
    }
    return -1.0;
  }
  void Push(uint8_t kind) { rig.Push(kind); }
  void Midi(uint8_t status) { rig.Push(kMidiMessage, 0, status); }

  // What the SONG page does to the rows, around the engine's row move.
  void Insert(int at, int bars, int voice) {
    ProjectState& p = *rig.project;
    engine().BeginSongRowMove();
    for (int i = p.song_length - 1; i >= at; --i) p.song[i + 1] = p.song[i];
    SetRow(at, bars, voice);
    ++p.song_length;
    engine().SongRowInserted(at);
    engine().EndSongRowMove();
  }
  void Duplicate(int row) {
    ProjectState& p = *rig.project;
    engine().BeginSongRowMove();
    for (int i = p.song_length - 1; i > row; --i) p.song[i + 1] = p.song[i];
    p.song[row + 1] = p.song[row];
    ++p.song_length;
    engine().SongRowInserted(row + 1);
    engine().EndSongRowMove();
  }
  void Delete(int row) {
    ProjectState& p = *rig.project;
    engine().BeginSongRowMove();
    for (int i = row; i < p.song_length - 1; ++i) p.song[i] = p.song[i + 1];
    --p.song_length;
    engine().SongRowDeleted(row);
    engine().EndSongRowMove();
  }

  EngineTestRig rig;
  std::vector<Heard> heard;
};

using Notes = std::vector<int>;

// Stopped, the transport holds its place (tick, row, bar) however long it
// stands; CONTINUE, by event or MIDI, plays on from exactly there, so the
// song is heard whole and ends where it would have without the pause. START
// still begins at the top.
TEST(SongPlayback, ContinueResumesAtTheHeldPlaceAndStartBeginsAtTheTop) {
  struct Case {
    const char* what;
    bool midi_clock_in;
    uint8_t start;  // an event kind, or a MIDI status when midi
    bool start_midi;
    uint8_t stop;
    bool stop_midi;
    uint8_t resume;
    bool resume_midi;
  };
  const Case cases[] = {
      {"stop event, continue event", false, kPlay, false, kStop, false, kContinue, false},
      {"MIDI start, stop and continue", true, 0xFA, true, 0xFC, true, 0xFB, true},
      {"START key stop, MIDI continue", true, kTogglePlay, false, kTogglePlay, false, 0xFB, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongRig song({2, 2, 2});
    song.rig.settings.midi_clock_in = c.midi_clock_in ? 1 : 0;
    auto send = [&](uint8_t what, bool midi) { midi ? song.Midi(what) : song.Push(what); };
    send(c.start, c.start_midi);
    ASSERT_TRUE(song.PlayTo(kBar * 2.5));  // row 2, its first bar
    send(c.stop, c.stop_midi);
    song.Block();
    ASSERT_FALSE(song.engine().playing.load());
    const double held = song.tick();
    song.Blocks(750);  // three seconds
    EXPECT_EQ(song.tick(), held);
    EXPECT_EQ(song.engine().song_row.load(), 1);
    EXPECT_EQ(song.engine().song_bar.load(), 0);

    send(c.resume, c.resume_midi);
    song.Block();
    ASSERT_TRUE(song.engine().playing.load());
    EXPECT_GE(song.tick(), held);
    EXPECT_LE(song.tick(), held + 4.0) << "CONTINUE plays on from tick " << held;
    ASSERT_TRUE(song.PlayToTheEnd());
    EXPECT_EQ(song.Notes(3), (Notes{8, 8, 8})) << "every bar of every row, once";
    EXPECT_EQ(song.tick(), kBar * 6) << "the song ends on its last bar line";

    send(c.start, c.start_midi);
    song.Block();
    EXPECT_TRUE(song.engine().playing.load());
    EXPECT_LT(song.tick(), 4.0) << "START begins at the top";
    EXPECT_EQ(song.engine().song_row.load(), 0);
  }
}

// A project loaded over a stopped song rewinds the held place, and a start
// in pattern mode leaves none: a CONTINUE in song mode then begins the song
// at its start row, on the bar line at or before the clock, not in the row
// and bar the old song last stood in.
TEST(SongPlayback, ContinueBeginsTheSongWhenItsHeldPlaceIsGone) {
  struct Case {
    const char* what;
    void (*forget)(SongRig&);  // done while stopped in row 2, its second bar
    Notes notes;               // per row's voice, from CONTINUE to the song's end
    double end;
  };
  const Case cases[] = {
      {"a project loaded",
       [](SongRig& s) {
         const std::string text = SaveProjectText(*s.rig.project);
         ASSERT_TRUE(LoadProjectText(text.c_str(), *s.rig.project, s.engine()));
       },
       {8, 8, 8}, kBar * 6},
      // Stopped in the second bar of pattern mode: the song runs from that
      // bar's line, row 1 heard from the clock on.
      {"played in pattern mode",
       [](SongRig& s) {
         s.rig.project->song_mode = 0;
         s.Push(kPlay);
         ASSERT_TRUE(s.PlayTo(kBar * 1.3));
         s.Push(kStop);
         s.Block();
         s.rig.project->song_mode = 1;
       },
       {6, 8, 8}, kBar * 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongRig song({2, 2, 2});
    song.Push(kPlay);
    ASSERT_TRUE(song.PlayTo(kBar * 3.5));
    song.Push(kStop);
    song.Block();
    ASSERT_FALSE(song.engine().playing.load());
    ASSERT_EQ(song.engine().song_row.load(), 1);
    ASSERT_EQ(song.engine().song_bar.load(), 1);
    c.forget(song);
    ASSERT_FALSE(song.engine().playing.load());

    const size_t from = song.heard.size();
    song.Push(kContinue);
    song.Block();
    ASSERT_TRUE(song.engine().playing.load());
    EXPECT_EQ(song.engine().song_row.load(), 0);
    EXPECT_EQ(song.engine().song_bar.load(), 0);
    ASSERT_TRUE(song.PlayToTheEnd());
    EXPECT_EQ(song.Notes(3, from), c.notes);
    EXPECT_EQ(song.tick(), c.end);
  }
}

// BARS changed on the row that plays counts at once: lowered to the bar
// playing or below, the row ends at the next bar line; raised, it plays the
// bars added.
TEST(SongPlayback, TheRowThatPlaysLastsTheBarsItHoldsNow) {
  struct Case {
    const char* what;
    int row;
    double at;  // ticks into the row when its bars change
    int bars;
    Notes notes;       // per row's voice, to the song's end
    double next_row;   // tick at which the row after it begins
  };
  const Case cases[] = {
      {"4 lowered to 1 during its bar 3", 1, kBar * 2.5, 1, {8, 12, 8}, kBar * 5},
      {"4 lowered to 3 during its bar 3", 1, kBar * 2.5, 3, {8, 12, 8}, kBar * 5},
      {"4 lowered to 3 during its bar 2", 1, kBar * 1.5, 3, {8, 12, 8}, kBar * 5},
      {"2 raised to 4 during its first bar", 0, kBar * 0.5, 4, {16, 16, 8}, kBar * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongRig song({2, 4, 2});
    song.Push(kPlay);
    const double row_start = c.row == 0 ? 0.0 : kBar * 2;
    ASSERT_TRUE(song.PlayTo(row_start + c.at));
    ASSERT_EQ(song.engine().song_row.load(), c.row);
    song.rig.project->song[c.row].repeats = static_cast<uint8_t>(c.bars);
    ASSERT_TRUE(song.PlayToTheEnd());
    EXPECT_EQ(song.Notes(3), c.notes);
    EXPECT_NEAR(song.FirstOf(c.row + 1), c.next_row, 2.0);
  }
}

// A pattern cell of the row that plays, changed during its bar 2, sounds
// from the next bar line: a voice set to rest goes quiet there, a voice given
// a pattern comes in there, a cell set back before that line changes nothing.
TEST(SongPlayback, APatternCellOfTheRowThatPlaysSoundsFromTheNextBarLine) {
  struct Case {
    const char* what;
    int voice0;  // the cell of voice 0, then of voice 1, set during bar 2
    int voice1;
    Notes notes;  // voices 0 and 1 over the row's four bars
  };
  const Case cases[] = {
      {"voice 0 to rest, voice 1 comes in", -1, 1, {8, 8}},
      {"voice 1 comes in beside voice 0", 0, 1, {16, 8}},
      {"nothing changed", 0, -1, {16, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongRig song({4});
    song.Push(kPlay);
    ASSERT_TRUE(song.PlayTo(kBar * 1.5));
    SongRow& row = song.rig.project->song[0];
    row.pattern[0] = static_cast<int8_t>(c.voice0);
    row.pattern[1] = static_cast<int8_t>(c.voice1);
    ASSERT_TRUE(song.PlayToTheEnd());
    EXPECT_EQ(song.Notes(2), c.notes);
    if (c.voice1 >= 0) {
      EXPECT_NEAR(song.FirstOf(1), kBar * 2, 2.0) << "voice 1 comes in at the bar line";
    }
  }
}

// ADD ROW, DUPLICATE and DELETE ROW above or at the row that plays: it plays
// on as the row it is, under its new number, and the row after it on the
// page comes next. Deleted itself, it ends at the next bar line and the row
// that took its place follows.
TEST(SongPlayback, TheRowThatPlaysFollowsTheRowsMovedAroundIt) {
  struct Case {
    const char* what;
    double at;      // the tick of the edit: in the first bar of row 3, or of row 4
    void (*edit)(SongRig&);
    int row_after;  // song_row right after the edit
    Notes notes;    // voices 0..4, to the song's end
    double end;     // the song's last bar line
  };
  const Case cases[] = {
      {"DELETE ROW above it", kBar * 4.5, [](SongRig& s) { s.Delete(1); }, 1, {8, 8, 8, 8, 0}, kBar * 8},
      {"ADD ROW above it", kBar * 4.5, [](SongRig& s) { s.Insert(1, 2, 4); }, 3, {8, 8, 8, 8, 0}, kBar * 8},
      {"DUPLICATE a row above it", kBar * 4.5, [](SongRig& s) { s.Duplicate(1); }, 3, {8, 8, 8, 8, 0}, kBar * 8},
      {"DUPLICATE the row that plays", kBar * 4.5, [](SongRig& s) { s.Duplicate(2); }, 2, {8, 8, 16, 8, 0}, kBar * 10},
      {"DELETE the row that plays", kBar * 4.5, [](SongRig& s) { s.Delete(2); }, 2, {8, 8, 4, 8, 0}, kBar * 7},
      {"DELETE it, the last row", kBar * 6.5, [](SongRig& s) { s.Delete(3); }, 3, {8, 8, 8, 4, 0}, kBar * 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongRig song({2, 2, 2, 2});
    song.Push(kPlay);
    ASSERT_TRUE(song.PlayTo(c.at));
    ASSERT_EQ(song.engine().song_row.load(), static_cast<int>(c.at / kBar) / 2);
    c.edit(song);
    EXPECT_EQ(song.engine().song_row.load(), c.row_after);
    ASSERT_TRUE(song.PlayToTheEnd());
    EXPECT_EQ(song.Notes(5), c.notes);
    EXPECT_EQ(song.tick(), c.end);
  }
}

// Nothing beyond the song sounds on CONTINUE: stopped at the song's end it
// stays stopped there, and a row hidden or deleted while it played is not
// heard again; where the song goes on after it, the next row comes at the
// next bar line.
TEST(SongPlayback, ContinuePlaysNothingBeyondTheSong) {
  struct Case {
    const char* what;
    bool loop;
    void (*before_stop)(SongRig&);  // done during row 3's first bar (null: play to the end)
    void (*after_stop)(SongRig&);   // done while stopped (may be null)
    bool plays;                     // the transport runs after CONTINUE
    int next_voice;                 // heard first after CONTINUE (-1: nothing)
    double next_at;
  };
  const Case cases[] = {
      {"at the song's end", false, nullptr, nullptr, false, -1, 0.0},
      {"at the song's end, looping switched on", false, nullptr,
       [](SongRig& s) { s.rig.project->song_loop = 1; }, true, 0, kBar * 6},
      {"a row hidden while it played", false, [](SongRig& s) { s.rig.project->song_length = 2; }, nullptr,
       false, -1, 0.0},
      {"a row hidden while it played, looping", true, [](SongRig& s) { s.rig.project->song_length = 2; },
       nullptr, true, 0, kBar * 5},
      {"a row deleted while it played", false, [](SongRig& s) { s.Delete(2); }, nullptr, false, -1, 0.0},
      {"a row deleted while it played, another after it", false,
       [](SongRig& s) {
         s.Insert(3, 1, 3);
         s.Delete(2);
       },
       nullptr, true, 3, kBar * 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongRig song({2, 2, 2}, c.loop);
    song.rig.settings.midi_clock_in = 1;
    song.Midi(0xFA);
    if (c.before_stop) {
      ASSERT_TRUE(song.PlayTo(kBar * 4.25));
      c.before_stop(song);
      ASSERT_TRUE(song.PlayTo(kBar * 4.5));
      ASSERT_TRUE(song.engine().playing.load());
      song.Midi(0xFC);
      song.Block();
    } else {
      ASSERT_TRUE(song.PlayToTheEnd());
    }
    ASSERT_FALSE(song.engine().playing.load());
    if (c.after_stop) c.after_stop(song);
    const double held = song.tick();
    const int row = song.engine().song_row.load();
    song.Blocks(100);
    const size_t from = song.heard.size();
    song.Midi(0xFB);
    song.Blocks(20);
    EXPECT_EQ(song.engine().playing.load(), c.plays);
    if (!c.plays) {
      EXPECT_EQ(song.tick(), held) << "held at the end";
      EXPECT_EQ(song.engine().song_row.load(), row);
      EXPECT_EQ(song.heard.size(), from) << "nothing heard";
      continue;
    }
    ASSERT_TRUE(song.PlayTo(kBar * 7));
    EXPECT_EQ(song.Notes(3, from)[2], 0) << "the row taken out is not heard again";
    ASSERT_GT(song.heard.size(), from);
    EXPECT_EQ(song.heard[from].voice, c.next_voice);
    EXPECT_NEAR(song.heard[from].tick, c.next_at, 2.0);
  }
}

// While the interface moves rows, the audio thread reads none: a control
// step that would cross a bar line, enter the start row or continue holds
// its place (never waiting) and goes on once the move is done.
TEST(SongPlayback, NothingReadsTheRowsWhileTheInterfaceMovesThem) {
  SongRig song({2, 2});
  song.Push(kPlay);
  ASSERT_TRUE(song.PlayTo(kBar * 2 - 3.0));
  song.engine().BeginSongRowMove();
  song.Blocks(4);
  EXPECT_LT(song.tick(), kBar * 2) << "held before the bar line";
  EXPECT_EQ(song.engine().song_row.load(), 0);
  song.engine().EndSongRowMove();
  song.Blocks(2);
  EXPECT_GT(song.tick(), kBar * 2);
  EXPECT_EQ(song.engine().song_row.load(), 1);
  EXPECT_EQ(song.FirstOf(1), song.heard.back().tick) << "row 2 begins on its bar line";

  // A start and a continue that come during a move wait for its end.
  for (uint8_t resume : {kPlay, kContinue}) {
    song.Push(kStop);
    song.Block();
    song.engine().song_start_row.store(1);
    song.engine().BeginSongRowMove();
    song.Push(resume);
    song.Blocks(3);
    const double held = song.tick();
    song.Blocks(3);
    EXPECT_EQ(song.tick(), held) << int{resume};
    song.engine().EndSongRowMove();
    song.Blocks(2);
    EXPECT_TRUE(song.engine().playing.load()) << int{resume};
    EXPECT_GT(song.tick(), held) << int{resume};
    EXPECT_EQ(song.engine().song_row.load(), 1) << int{resume};
  }
}

}  // namespace
}  // namespace fent
