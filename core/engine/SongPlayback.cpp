// Song playback: entering a row, moving on at bar lines by the bars each row
// holds now (and the patterns its cells name now), CONTINUE from the held place, and following the row that plays
// when the interface moves rows under it.
//
// Threads: the audio thread enters rows, counts bars and continues (at block
// start while events are applied, and in the block renderer's control
// steps); the interface thread moves rows (ADD ROW, DUPLICATE, DELETE ROW)
// and re-numbers the row that plays (song_row, song_row_gone) to match.
//
// How the two keep one picture of the song: song_rows_busy_ is a one-byte
// flag that either side holds while it works on the rows and the row index
// together. The interface takes it waiting (yielding) and holds it for one
// row move and the re-numbering, so the audio thread never sees rows that
// moved under an index that did not (or the other way). The audio thread
// only tries to take it, at the moments it reads rows or moves song_row: a
// bar line in song mode, a start, a continue. When the interface holds it,
// that control step holds its position (0.5 ms) and the next one tries
// again; a start or continue waits for the next control step the same way.
// A whole project put in place rewinds the position, on the interface
// thread with the engine mutex held (the audio thread renders nothing then).
// Nothing here waits, locks or allocates on the audio thread. Single row
// values (a row's bars, a pattern) are read whole while the interface edits
// them, as all project values are.
#include <cmath>
#include <thread>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"

namespace fent {

bool AudioEngine::TakeSongRows() { return !song_rows_busy_.exchange(true, std::memory_order_acquire); }

void AudioEngine::GiveSongRows() { song_rows_busy_.store(false, std::memory_order_release); }

void AudioEngine::BeginSongRowMove() {
  while (song_rows_busy_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}

void AudioEngine::EndSongRowMove() { song_rows_busy_.store(false, std::memory_order_release); }

void AudioEngine::SongRowInserted(int at) {
  int row = song_row.load(std::memory_order_relaxed);
  const bool gone = song_row_gone.load(std::memory_order_relaxed);
  // A row put in where a deleted row stood comes before the row that took
  // its place; one put in above the row that plays moves it down.
  if (gone ? row > at : row >= at) ++row;
  if (row > kSongRowCount - 1) {
    // Pushed off the last of the 64 rows (it was hidden): it is gone.
    row = kSongRowCount - 1;
    song_row_gone.store(true, std::memory_order_relaxed);
  }
  song_row.store(row, std::memory_order_relaxed);
}

void AudioEngine::SongRowDeleted(int deleted) {
  const int row = song_row.load(std::memory_order_relaxed);
  if (row > deleted) {
    song_row.store(row - 1, std::memory_order_relaxed);
  } else if (row == deleted) {
    // The row after it moved up into its place and comes next.
    song_row_gone.store(true, std::memory_order_relaxed);
  }
}

void AudioEngine::SongRowReplaced(int replaced) {
  if (song_row.load(std::memory_order_relaxed) == replaced) song_row_gone.store(true, std::memory_order_relaxed);
}

void AudioEngine::RewindTransport() {
  tick_ = 0.0;
  song_row_tick_ = 0.0;
  song_entry_ = kNoSongEntry;
  song_ended_ = false;
  song_placed_ = false;
  song_row.store(0, std::memory_order_relaxed);
  song_bar.store(0, std::memory_order_relaxed);
  song_row_gone.store(false, std::memory_order_relaxed);
}

int AudioEngine::SongLength() const {
  const int length = SharedLoad(project_.song_length);
  return length < 1 ? 1 : (length > kSongRowCount ? kSongRowCount : length);
}

int AudioEngine::SongRowBars(int row) const {
  if (row < 0) row = 0;
  if (row > kSongRowCount - 1) row = kSongRowCount - 1;
  const int repeats = SharedLoad(project_.song[row].repeats);
  return repeats == 0 ? 1 : (repeats > 64 ? 64 : repeats);
}

void AudioEngine::GoToSongStep(int row) {
  const int length = SongLength();
  const int last = length < 2 ? 0 : length - 1;
  row = row < 0 ? 0 : (row > last ? last : row);
  PlayRowPatterns(row, true);
  song_row.store(row, std::memory_order_relaxed);
  song_bar.store(0, std::memory_order_relaxed);
  song_row_gone.store(false, std::memory_order_relaxed);
  song_ended_ = false;
  song_placed_ = true;
}

void AudioEngine::PlayRowPatterns(int row, bool entering) {
  const SongRow& song = project_.song[row];
  int first = -1;
  for (int v = 0; v < kVoiceCount; ++v) {
    const int p = SharedLoad(song.pattern[v]);
    const int pattern = p < 0 ? -1 : (p > kPatternCount - 1 ? kPatternCount - 1 : p);
    if (first < 0 && pattern >= 0) first = pattern;
    const int playing_pattern = voice_pattern[v].load(std::memory_order_relaxed);
    // Within a row only a cell that changed is taken up; a voice playing on
    // keeps its live-recording state.
    if (!entering && pattern == playing_pattern) continue;
    if (pattern < 0 && playing_pattern >= 0) voices[v].gate_end = tick_;
    voice_pattern[v].store(pattern, std::memory_order_relaxed);
    voices[v].skip_step = -1;
  }
  if (first >= 0) current_pattern.store(first, std::memory_order_relaxed);
}

void AudioEngine::EnterStartRow() { GoToSongStep(song_start_row.load(std::memory_order_relaxed)); }

bool AudioEngine::SongBarLine(double bar_tick) {
  const int length = SongLength();
  const int row = song_row.load(std::memory_order_relaxed);
  const bool gone = song_row_gone.load(std::memory_order_relaxed);
  // The bars a row holds are read at each of its bar lines, so a row made
  // shorter while it plays ends at the next one (or at once, when it has
  // played them already) and one made longer plays the bars added. A row
  // that a shorter length hid, or that was deleted, ends here too.
  const int played = song_bar.load(std::memory_order_relaxed) + 1;
  if (!gone && row >= 0 && row < length && played < SongRowBars(row)) {
    song_bar.store(played, std::memory_order_relaxed);
    // A pattern cell of the row changed while it plays sounds from this bar
    // line on, as a queued pattern does in pattern mode.
    PlayRowPatterns(row, false);
    return true;
  }
  const int next = gone ? row : row + 1;
  if (next < length || SharedLoad(project_.song_loop)) {
    song_row_tick_ = bar_tick;
    GoToSongStep(next < length ? next : 0);
    return true;
  }
  SetPlaying(false);
  for (VoiceEvents& ve : events_by_voice_) ve.count = 0;
  song_ended_ = true;
  return false;
}

void AudioEngine::Continue() {
  if (playing.load(std::memory_order_relaxed)) return;
  if (!SharedLoad(project_.song_mode)) {
    playing.store(true, std::memory_order_relaxed);
    return;
  }
  if (TakeSongRows()) {
    ContinueSong();
    GiveSongRows();
  } else {
    song_entry_ = kSongEntryContinue;
  }
}

void AudioEngine::ContinueSong() {
  if (!song_placed_) {
    // Nothing of the song has played yet: it begins at its start row, on
    // the bar line at or before where the clock stands.
    song_row_tick_ = std::floor(tick_ / kTicksPerBar) * kTicksPerBar;
    EnterStartRow();
    playing.store(true, std::memory_order_relaxed);
    return;
  }
  const int length = SongLength();
  const int row = song_row.load(std::memory_order_relaxed);
  const bool gone = song_row_gone.load(std::memory_order_relaxed);
  const int next = gone ? row : row + 1;
  const bool goes_on = next < length || SharedLoad(project_.song_loop);
  if (song_ended_) {
    // Stopped at the song's end, on its bar line: the song goes on from
    // there only as it would have at that line now (rows added after it,
    // or looping switched on); else it stays stopped at its end.
    if (!goes_on) return;
    song_row_tick_ = tick_;
    GoToSongStep(next < length ? next : 0);
    playing.store(true, std::memory_order_relaxed);
    return;
  }
  if (gone || row >= length) {
    // The row it stopped in was deleted or hidden since: it is not heard
    // again. When the song goes on after it, the rest of its bar rests and
    // the next bar line moves on; else nothing of the song is left.
    if (!goes_on) return;
    for (int v = 0; v < kVoiceCount; ++v) voice_pattern[v].store(-1, std::memory_order_relaxed);
  }
  playing.store(true, std::memory_order_relaxed);
}

double AudioEngine::AdvanceSong(double start, double end, bool was_playing) {
  const bool song_mode = SharedLoad(project_.song_mode) != 0;
  const bool bar_line = was_playing && std::floor(end / kTicksPerBar) > std::floor(start / kTicksPerBar);
  if (song_entry_ == kNoSongEntry && !(song_mode && bar_line)) return end;
  if (!TakeSongRows()) return start;  // the interface is moving rows: hold this step
  if (song_entry_ != kNoSongEntry) {
    const uint8_t entry = song_entry_;
    song_entry_ = kNoSongEntry;
    if (entry == kSongEntryStart) {
      if (song_mode) EnterStartRow();
    } else if (song_mode) {
      ContinueSong();
    } else {
      playing.store(true, std::memory_order_relaxed);
    }
  }
  if (song_mode && bar_line && playing.load(std::memory_order_relaxed)) {
    const double bar_tick = std::floor(end / kTicksPerBar) * kTicksPerBar;
    // Ended here, the position holds on the bar line, where a continue
    // (after rows are added or looping is switched on) takes it up.
    if (!SongBarLine(bar_tick)) end = bar_tick;
  }
  GiveSongRows();
  return end;
}

}  // namespace fent
