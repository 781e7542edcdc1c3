// The SONG page: the song arrangement (up to 64 rows, each a pattern or a
// rest per voice and a number of bars), song mode and looping, the row
// operations (add, duplicate, delete, fill; the row they take is marked and
// named), the song's length in bars and time, and where the song is while it
// plays. A shorter length hides rows rather than losing them: what has been
// in use since the project was loaded or begun (App::song_rows_kept) comes
// back when the length grows again.
//
// Main thread. The song values are single bytes and integers the audio thread
// reads every block, each written whole; the song start row is an atomic the
// engine reads when it handles the play event pushed after it. Rows are
// moved, copied or filled only inside the engine's song row move
// (RowsTaken), and a move tells the engine where the rows went, so the row
// that plays keeps playing as the row it is and the audio thread never reads
// moved rows under an index that did not follow them.
//
// Where the song stands, as the page and the header name it: the engine's
// row and bar, held to the bars the row holds now; a row that was hidden or
// deleted while it plays ends at the next bar line, and until then the
// place named is the last bar before the row that comes next.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"
#include "ui/pages/ExtraPageHandlers.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {

constexpr int kShownRows = 13;
constexpr int kDefaultRepeats = 4;
constexpr const char* kActionLabels[7] = {"MODE", "LOOP", "ROWS", "ADD ROW", "DUPLICATE", "DELETE ROW", "FILL ROW"};
enum SongAction { kMode = 0, kLoop, kRows, kAddRow, kDuplicate, kDeleteRow, kFillRow };

int Length(const ProjectState& p) { return std::clamp(SharedLoad(p.song_length), 1, kSongRowCount); }

void CopyRow(SongRow& to, const SongRow& from) {
  SharedStore(to.repeats, SharedLoad(from.repeats));
  for (int v = 0; v < kVoiceCount; ++v) SharedStore(to.pattern[v], SharedLoad(from.pattern[v]));
}

void FillRow(SongRow& row, int repeats, int pattern) {
  SharedStore(row.repeats, static_cast<uint8_t>(repeats));
  for (int v = 0; v < kVoiceCount; ++v) SharedStore(row.pattern[v], static_cast<int8_t>(pattern));
}

// The row the song actions work on.
int ActionRow(const App& app) {
  const int l = app.song_row >= 0 ? app.song_row : app.song_scroll;
  return std::clamp(l, 0, Length(*app.project) - 1);
}

// True while a song action that works on ActionRow has the focus.
bool ActsOnARow(const Control* focus) {
  return focus && focus->type == kCtlSongItem && focus->index >= kAddRow && focus->index <= kFillRow;
}

// Rows 0..KeptRows - 1 have been in use since the project was loaded or
// begun: those beyond the length are hidden, and come back as they were.
int KeptRows(const App& app) {
  return std::clamp(std::max(app.song_rows_kept, Length(*app.project)), 1, kSongRowCount);
}

std::string RowNumber(int row) { return std::to_string(row + 1); }

// Holds the engine's song row move for as long as it lives.
class RowsTaken {
 public:
  explicit RowsTaken(AudioEngine* engine) : engine_(engine) {
    if (engine_) engine_->BeginSongRowMove();
  }
  ~RowsTaken() {
    if (engine_) engine_->EndSongRowMove();
  }
  RowsTaken(const RowsTaken&) = delete;
  RowsTaken& operator=(const RowsTaken&) = delete;

 private:
  AudioEngine* engine_;
};

// ADD ROW and DUPLICATE open a row below the action row: every row after it
// moves down by one, the hidden ones beyond the length with them, so that
// growing the length later still brings them back in order. (With all 64
// rows kept the last hidden one has no room left and is dropped.)
void InsertRow(App& app, bool duplicate) {
  ProjectState& p = *app.project;
  const int c = Length(p);
  if (c >= kSongRowCount) {
    app.ShowMessage("SONG IS FULL (64 ROWS)");
    return;
  }
  const int l = ActionRow(app);
  const int kept = KeptRows(app);
  {
    RowsTaken taken(app.engine);
    for (int i = std::min(kept, kSongRowCount - 1) - 1; i > l; --i) CopyRow(p.song[i + 1], p.song[i]);
    if (duplicate) CopyRow(p.song[l + 1], p.song[l]);
    else FillRow(p.song[l + 1], kDefaultRepeats, app.EditPattern());
    SharedStore(p.song_length, c + 1);
    if (app.engine) app.engine->SongRowInserted(l + 1);
  }
  app.song_rows_kept = std::min(kept + 1, kSongRowCount);
  app.ShowMessage(duplicate ? "ROW " + RowNumber(l) + " DUPLICATED" : "ROW ADDED BELOW ROW " + RowNumber(l));
}

// DELETE ROW: every row after the action row moves up by one, the hidden
// ones too.
void DeleteRow(App& app) {
  ProjectState& p = *app.project;
  const int c = Length(p);
  RowsTaken taken(app.engine);
  if (c <= 1) {
    FillRow(p.song[0], kDefaultRepeats, 0);
    if (app.engine) app.engine->SongRowReplaced(0);
    return;
  }
  const int l = ActionRow(app);
  const int kept = KeptRows(app);
  for (int i = l; i < kept - 1; ++i) CopyRow(p.song[i], p.song[i + 1]);
  SharedStore(p.song_length, c - 1);
  if (app.engine) app.engine->SongRowDeleted(l);
  app.song_rows_kept = kept - 1;
  app.ShowMessage("ROW " + RowNumber(l) + " DELETED");
}

// ROWS: a shorter song hides its last rows; a longer one shows them again as
// they were, and only rows never in use take a copy of the row above.
void SetLength(App& app, int n) {
  ProjectState& p = *app.project;
  const int old = Length(p);
  const int kept = KeptRows(app);
  RowsTaken taken(app.engine);
  for (int i = std::max(old, kept); i < n; ++i) CopyRow(p.song[i], p.song[i - 1]);
  SharedStore(p.song_length, n);
  app.song_rows_kept = std::max(kept, n);
}

}  // namespace

std::string FormatPatternNumber(int pattern) {
  if (pattern < 0) return "--";
  char text[8];
  std::snprintf(text, sizeof text, "%02d", std::min(pattern, 98) + 1);
  return text;
}

std::string SongLengthText(int bars, float tempo) {
  const float bpm = std::max(std::isfinite(tempo) ? tempo : 120.0f, 20.0f);
  const int seconds = static_cast<int>(static_cast<float>(bars) * 4.0f * 60.0f / bpm);
  char line[48];
  std::snprintf(line, sizeof line, "%d BARS  %d:%02d", bars, seconds / 60, seconds % 60);
  return line;
}

std::vector<SongKeyUse> SongKeyUses(const Control* focus) {
  std::vector<SongKeyUse> uses;
  if (focus && focus->type == kCtlSongRow && focus->param == 0) {
    uses = {{"A+DPAD", "BARS", "BARS 1-16"}, {"Y", "PLAY ROW", "PLAY FROM ROW"}};
  } else if (focus && focus->type == kCtlSongRow) {
    uses = {{"A", "REST/PAT", "REST <> EDIT PAT"},
            {"A+DPAD", "PATTERN", "PATTERN 1-16"},
            {"X", "ROW", "WHOLE ROW RESTS / PLAYS"},
            {"Y", "PLAY ROW", "PLAY FROM ROW"}};
  } else if (focus && focus->type == kCtlSongItem) {
    // What A and A + D-pad do on each action, as SongClick and SongAdjust
    // handle them.
    switch (focus->index) {
      case kMode: uses = {{"A", "TOGGLE", "SONG <> PATTERNS"}, {"A+DPAD", "CHANGE", "SONG / PATTERNS"}}; break;
      case kLoop: uses = {{"A", "TOGGLE", "LOOP ON <> OFF"}, {"A+DPAD", "CHANGE", "LOOP ON / OFF"}}; break;
      case kRows: uses = {{"A+DPAD", "CHANGE", "ROWS 1-64"}}; break;
      case kAddRow: uses = {{"A", "ADD ROW", "NEW ROW BELOW MARKED"}}; break;
      case kDuplicate: uses = {{"A", "DUPLICATE", "COPY MARKED ROW"}}; break;
      case kDeleteRow: uses = {{"A", "DELETE ROW", "DELETE MARKED ROW"}}; break;
      case kFillRow: uses = {{"A", "FILL ROW", "MARKED ROW = EDIT PAT"}}; break;
      default: break;
    }
  }
  uses.push_back({"SEL+X", "", "RECORD WAV"});
  return uses;
}

bool SongClick(App& app, const Control& c) {
  ProjectState& p = *app.project;
  if (c.type == kCtlSongRow) {
    if (c.index < 0 || c.index >= kSongRowCount || c.param < 1 || c.param > kVoiceCount) return true;
    int8_t& cell = p.song[c.index].pattern[c.param - 1];
    SharedStore(cell, static_cast<int8_t>(SharedLoad(cell) < 0 ? app.EditPattern() : -1));
    return true;
  }
  switch (c.index) {
    case kMode: {
      const bool song = SharedLoad(p.song_mode) == 0;
      SharedStore(p.song_mode, static_cast<uint8_t>(song));
      app.ShowMessage(song ? "START PLAYS THE SONG" : "START PLAYS PATTERNS");
      break;
    }
    case kLoop: SharedStore(p.song_loop, static_cast<uint8_t>(SharedLoad(p.song_loop) == 0)); break;
    case kAddRow: InsertRow(app, false); break;
    case kDuplicate: InsertRow(app, true); break;
    case kDeleteRow: DeleteRow(app); break;
    case kFillRow: {
      const int l = ActionRow(app);
      const int pattern = app.EditPattern();
      RowsTaken taken(app.engine);
      for (int v = 0; v < kVoiceCount; ++v) SharedStore(p.song[l].pattern[v], static_cast<int8_t>(pattern));
      app.ShowMessage("ROW " + std::to_string(l + 1) + " = PATTERN " + FormatPatternNumber(pattern));
      break;
    }
    default: break;
  }
  return true;
}

bool SongAdjust(App& app, const Control& c, int delta, bool coarse) {
  ProjectState& p = *app.project;
  const int d = delta * (coarse ? 4 : 1);
  if (c.type == kCtlSongRow) {
    if (c.index < 0 || c.index >= kSongRowCount) return true;
    SongRow& row = p.song[c.index];
    if (c.param == 0) {
      SharedStore(row.repeats, static_cast<uint8_t>(std::clamp(SharedLoad(row.repeats) + d, 1, 16)));
    } else if (c.param <= kVoiceCount) {
      int8_t& cell = row.pattern[c.param - 1];
      SharedStore(cell, static_cast<int8_t>(std::clamp(SharedLoad(cell) + d, -1, kPatternCount - 1)));
    }
    return true;
  }
  switch (c.index) {
    case kMode: SharedStore(p.song_mode, static_cast<uint8_t>(delta > 0)); break;
    case kLoop: SharedStore(p.song_loop, static_cast<uint8_t>(delta > 0)); break;
    case kRows: SetLength(app, std::clamp(Length(p) + d, 1, kSongRowCount)); break;
    default: break;
  }
  return true;
}

bool SongActionX(App& app, const Control& c) {
  if (c.type == kCtlSongRow && c.param >= 1 && c.index >= 0 && c.index < kSongRowCount) {
    SongRow& row = app.project->song[c.index];
    bool any = false;
    for (int v = 0; v < kVoiceCount; ++v) any |= SharedLoad(row.pattern[v]) >= 0;
    RowsTaken taken(app.engine);
    for (int v = 0; v < kVoiceCount; ++v) {
      SharedStore(row.pattern[v], static_cast<int8_t>(any ? -1 : app.EditPattern()));
    }
  }
  return true;
}

bool SongActionY(App& app, const Control& c) {
  if (c.type != kCtlSongRow) return true;
  SharedStore(app.project->song_mode, static_cast<uint8_t>(1));
  app.engine->song_start_row.store(c.index, std::memory_order_relaxed);
  app.PushEvent(kStop);
  app.PushEvent(kPlay);
  app.ShowMessage("SONG FROM ROW " + std::to_string(c.index + 1));
  return true;
}

App::SongPlace App::ShownSongPlace() const {
  const int c = Length(*project);
  const int row = engine->song_row.load(std::memory_order_relaxed);
  auto last_bar = [this](int r) { return std::max(SharedLoad(project->song[r].repeats) - 1, 0); };
  if (engine->song_row_gone.load(std::memory_order_relaxed)) {
    // The row that played was deleted; `row` takes its place at the next
    // bar line. Until then: the last bar of the row before it, or the first
    // bar of the song when it is the first row.
    if (row == 0) return {0, 0};
    if (row >= 1 && row <= c) return {row - 1, last_bar(row - 1)};
  }
  if (row >= 0 && row < c) {
    return {row, std::clamp(engine->song_bar.load(std::memory_order_relaxed), 0, last_bar(row))};
  }
  return {c - 1, last_bar(c - 1)};
}

void App::LayoutSongPage() {
  const int c = Length(*project);
  const int s = song_row >= 0 ? song_row : song_scroll;
  const int low = std::min(s, song_scroll);
  int f = s < low + kShownRows ? low : s - (kShownRows - 1);
  f = std::clamp(f, 0, std::max(c - kShownRows, 0));
  song_scroll = f;
  // The row above the first shown one lies above the screen, as the
  // fourteenth lies below it: moving the focus onto either scrolls the list
  // at the next rebuild, so the D-pad reaches every row both ways.
  for (int r = std::max(f - 1, 0); r < std::min(f + kShownRows + 1, c); ++r) {
    const int k = r - f;
    const float y = k < 0 ? -50.0f : k > kShownRows - 1 ? 500.0f : 76.0f + 27.0f * static_cast<float>(k);
    controls.push_back(MakeControl(48, y, 40, 23, kCtlSongRow, r, 0));
    for (int v = 0; v < kVoiceCount; ++v) {
      controls.push_back(MakeControl(92 + 36.2f * static_cast<float>(v), y, 32.2f, 23, kCtlSongRow, r, v + 1));
    }
  }
  for (int a = 0; a < 7; ++a) {
    controls.push_back(MakeControl(474, 62.0f + 30.0f * static_cast<float>(a), 150, 24, kCtlSongItem, a, 0));
  }
}

void App::DrawSongPage(Canvas& canvas) {
  if (!engine) return;
  auto text = [&canvas](int font, const std::string& s, uint32_t col, int align, float size, float x, float y) {
    canvas.DrawText(font, s, col, align, size, x, y, 1.0f);
  };
  const int c = Length(*project);
  const bool song_mode = SharedLoad(project->song_mode) != 0;
  const bool song_plays = engine->playing.load(std::memory_order_relaxed) && song_mode;
  const auto [playing_row, bar] = ShownSongPlace();
  auto repeats_of = [this](int i) { return static_cast<int>(SharedLoad(project->song[i].repeats)); };

  DrawFramedPanel(canvas, kColSongCyan, false, 8, 32, 452, 420);
  canvas.FillRect(kColSongCyan, 9, 33, 450, 3, 1.0f);
  text(kFontSemiBold, "SONG", kColText, kAlignLeft, 18, 18, 38);
  if (song_mode) text(kFontMono, "MODE: SONG", kColSongCyan, kAlignLeft, 9, 80, 45);
  else text(kFontMono, "MODE: PATTERNS (SONG IDLE)", kColDimText, kAlignLeft, 9, 80, 45);
  text(kFontMono, "ROW", kColDimText, kAlignLeft, 8.5f, 16, 62);
  text(kFontMono, "BARS", kColDimText, kAlignLeft, 8.5f, 50, 62);
  for (int v = 0; v < kVoiceCount; ++v) {
    text(kFontSemiBold, std::to_string(v + 1), TrackColour(v), kAlignCentre, 9, 108.1f + 36.2f * static_cast<float>(v), 61);
  }

  // While an action that works on a row has the focus, that row is marked
  // as a focused row is, so that no one deletes or fills a row unseen.
  const int marked = ActsOnARow(SelectedControl()) ? ActionRow(*this) : -1;
  for (int i = song_scroll; i < std::min(song_scroll + kShownRows, c); ++i) {
    const float g = 27.0f * static_cast<float>(i - song_scroll);
    const bool here = song_plays && i == playing_row;
    const int repeats = repeats_of(i);
    if (here) {
      canvas.FillRoundRect(ScaleColour(kColSongCyan, 0.22f), 12, g + 74, 442, 26, 4, 1.0f);
      const float done = std::clamp(static_cast<float>(bar) / static_cast<float>(std::max(repeats, 1)), 0.0f, 1.0f);
      canvas.FillRect(kColSongCyan, 12, g + 98, 442 * done, 2, 1.0f);
    }
    char number[16];
    std::snprintf(number, sizeof number, "%02d", i + 1);
    text(kFontMono, number, here ? kColSongCyan : i == marked ? kColText : kColDimText, kAlignLeft, 10, 18, g + 80);
    canvas.FillRoundRect(kColBackground, 48, g + 76, 40, 23, 4, 1.0f);
    text(kFontMedium, std::to_string(repeats), kColText, kAlignCentre, 10, 68, g + 80);
    for (int v = 0; v < kVoiceCount; ++v) {
      const int pattern = SharedLoad(project->song[i].pattern[v]);
      const float x = 92 + 36.2f * static_cast<float>(v);
      const bool rest = pattern < 0;
      canvas.FillRoundRect(rest ? kColBackground : ScaleColour(TrackColour(v), here ? 0.55f : 0.28f), x, g + 76, 32.2f,
                           23, 4, 1.0f);
      // A dash is one thin stroke that antialiasing spreads over two pixel
      // rows: in the dim colour it never reaches 3:1, so rests are told by
      // their dark cell and drawn in the text colour.
      text(kFontMono, FormatPatternNumber(pattern), kColText, kAlignCentre, 10, x + 16.1f, g + 81);
    }
    if (i == marked) {
      DrawFocusGlow(canvas, MakeControl(14, g + 76, 438, 23, kCtlSongRow, i), 0xFFFFFFFFu, false, running_time);
    }
  }
  if (song_scroll + kShownRows < c) text(kFontMono, "MORE ROWS BELOW", kColDimText, kAlignCentre, 8, 230, 432);
  else if (song_scroll >= 1) text(kFontMono, "MORE ROWS ABOVE", kColDimText, kAlignCentre, 8, 230, 432);

  DrawFramedPanel(canvas, 0, false, 466, 32, 166, 420);
  text(kFontMono, "ARRANGE", kColDimText, kAlignLeft, 9, 476, 40);
  for (const Control& k : controls) {
    if (k.type != kCtlSongItem || k.index < 0 || k.index > 6) continue;
    const bool lit = k.index == kMode && song_mode;
    canvas.FillRoundRect(lit ? ScaleColour(kColSongCyan, 0.4f) : kColBackground, k.x, k.y, k.w, k.h, 4, 1.0f);
    text(kFontMono, kActionLabels[k.index], kColText, kAlignLeft, 9, k.x + 6, k.y + 6);
    std::string value = "A";
    switch (k.index) {
      case kMode: value = song_mode ? "SONG" : "PATTERN"; break;
      case kLoop: value = SharedLoad(project->song_loop) ? "ON" : "OFF"; break;
      case kRows: value = std::to_string(c); break;
      case kFillRow: value = "PAT " + FormatPatternNumber(EditPattern()); break;
      default: break;
    }
    text(kFontMedium, value, value == "A" ? kColDimText : kColSongCyan, kAlignRight, 10, k.x + k.w - 6, k.y + 5);
  }

  int bars = 0;
  for (int i = 0; i < c; ++i) bars += repeats_of(i);
  char line[48];
  text(kFontMono, "LENGTH", kColDimText, kAlignLeft, 9, 476, 284);
  text(kFontSemiBold, SongLengthText(bars, engine->block_bpm.load(std::memory_order_relaxed)), kColText, kAlignLeft,
       12, 476, 296);
  text(kFontMono, "POSITION", kColDimText, kAlignLeft, 9, 476, 322);
  if (song_plays) {
    std::snprintf(line, sizeof line, "ROW %d  BAR %d/%d", playing_row + 1, bar + 1, repeats_of(playing_row));
    text(kFontSemiBold, line, kColSongCyan, kAlignLeft, 12, 476, 334);
    int before = 0;
    for (int i = 0; i < playing_row; ++i) before += repeats_of(i);
    std::snprintf(line, sizeof line, "BAR %d OF %d", before + bar + 1, bars);
    text(kFontMono, line, kColDimText, kAlignLeft, 9, 476, 352);
  } else {
    text(kFontSemiBold, song_mode ? "STOPPED" : "-", kColDimText, kAlignLeft, 12, 476, 334);
  }
  // The keys of the focused control, as the footer names them.
  float y = 378.0f;
  for (const SongKeyUse& use : SongKeyUses(SelectedControl())) {
    text(kFontMono, std::string(use.key) + ": " + use.legend, kColDimText, kAlignLeft, 8, 476, y);
    y += 12.0f;
  }

  if (Control* f = SelectedControl()) DrawFocusGlow(canvas, *f, 0xFFFFFFFFu, held[kA], running_time);
}

}  // namespace fent
