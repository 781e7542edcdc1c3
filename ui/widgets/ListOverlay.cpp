#include "ui/widgets/ListOverlay.h"

#include <algorithm>
#include <cstdio>

#include "ui/app/ButtonId.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Utf8.h"

namespace fent {

void ListOverlay::Open(const std::string& list_title, std::vector<std::string> list_items,
                       int list_selection, uint32_t list_accent,
                       std::function<void(int)> move_action) {
  if (list_items.empty()) return;
  title = list_title;
  items = std::move(list_items);
  const int n = Count();
  selection = std::clamp(list_selection, 0, n - 1);
  initial = selection;
  accent = list_accent;
  first_column = 0;
  on_move = std::move(move_action);
  on_choose = nullptr;
  row_action = nullptr;
  row_word = nullptr;
  open = true;
  KeepSelectionVisible();
}

void ListOverlay::Close(bool commit) {
  std::function<void(int)> choose;
  if (commit) {
    choose = on_choose;
  } else if (on_move && selection != initial) {
    on_move(initial);
  }
  const int row = selection;
  open = false;
  on_move = nullptr;
  on_choose = nullptr;
  row_action = nullptr;
  row_word = nullptr;
  items.clear();
  first_column = 0;
  if (commit && choose) choose(row);
}

bool ListOverlay::Navigate(int button) {
  const int n = Count();
  if (n < 1) return false;
  const int m = std::min(n, kListRowsPerColumn);
  const int s = selection;
  int row;
  switch (button) {
    case kUp: row = (s < 1 ? n : s) - 1; break;
    case kDown: row = s < n - 1 ? s + 1 : 0; break;
    case kLeft: row = std::max(s - m, 0); break;
    case kRight: row = std::min(s + m, n - 1); break;
    default: return false;
  }
  if (row == s) return true;
  selection = row;
  KeepSelectionVisible();
  // The action may replace this list (or close it); nothing of it is used
  // after the call.
  if (on_move) {
    std::function<void(int)> move = on_move;
    move(row);
  }
  return true;
}

int ListOverlay::ShownColumns() const {
  return std::max(1, std::min(ColumnCount(), kListVisibleColumns));
}

void ListOverlay::KeepSelectionVisible() {
  const int column = selection / kListRowsPerColumn;
  const int shown = ShownColumns();
  if (column < first_column) first_column = column;
  if (column >= first_column + shown) first_column = column - shown + 1;
  first_column = std::clamp(first_column, 0, std::max(ColumnCount() - shown, 0));
}

namespace {

// The first n characters of text (whole UTF-8 sequences), or all of it.
std::string LeadingCharacters(const std::string& text, int n) {
  size_t pos = 0;
  for (int i = 0; i < n && pos < text.size(); ++i) NextCodePoint(text, pos);
  return text.substr(0, pos);
}

}  // namespace

std::string ListOverlay::RowText(Canvas& canvas, int i, float room, float* size) const {
  const std::string& item = items[static_cast<size_t>(i)];
  const std::string word = row_word ? row_word(i) : std::string();
  *size = 10.0f;
  if (word.empty() || item.size() <= word.size() || item.compare(item.size() - word.size(), word.size(), word) != 0) {
    // No row can show more than a few dozen characters; cut long texts
    // first so the measuring stays short.
    return FitTextWithDot(canvas, kFontMedium, item.substr(0, 256), *size, room);
  }
  // The word stays whole and the name before it gives way, cut between
  // characters with a mark; where not even a few characters of it would
  // stand beside the word (a narrow column beside the CURRENT tag), the
  // row's text is drawn smaller, down to 7.
  const std::string name = item.substr(0, std::min<size_t>(item.size() - word.size(), 256));
  const std::string least = LeadingCharacters(name, 4);
  const std::string least_shown = least.size() < name.size() ? least + "." : least;
  while (*size > 7.0f && canvas.MeasureText(kFontMedium, least_shown + word, *size) > room) *size -= 1.0f;
  const float name_room = room - canvas.MeasureText(kFontMedium, word, *size);
  return FitTextWithDot(canvas, kFontMedium, name, *size, name_room) + word;
}

void ListOverlay::Draw(Canvas& canvas) const {
  const int n = Count();
  if (n < 1) return;
  const int r = std::min(n, kListRowsPerColumn);
  // A list that loads only on A tags the row in use CURRENT (below); that
  // row's column leaves room for the tag, so a name such as
  // "glass_bell.wav  (MISSING)" is read whole beside it.
  const bool tags_current = !on_move;
  const float tag_room = tags_current ? canvas.MeasureText(kFontMono, "CURRENT", 8) + 6.0f : 0.0f;
  float a = kListColumnWidth;
  if (n <= kListRowsPerColumn) {
    for (int i = 0; i < n; ++i) {
      const float room = i == initial ? tag_room : 0.0f;
      a = std::max(a, std::min(canvas.MeasureText(kFontMedium, items[i], 10) + 52.0f + room, 560.0f));
    }
  }
  canvas.FillRect(kColBackground, 0, 0, 640, 480, 0.55f);

  // Only the columns that fit are drawn, starting at first_column, which
  // follows the highlighted row.
  const int shown = ShownColumns();
  const int first = std::clamp(first_column, 0, std::max(ColumnCount() - shown, 0));
  const float b = std::max(a * static_cast<float>(shown) + 24.0f, 280.0f);
  const float c = b / 2.0f;
  const float d = std::max(204.0f - 11.0f * static_cast<float>(r), 34.0f);
  const float panel_h = 22.0f * static_cast<float>(r) + 64.0f;
  DrawFramedPanel(canvas, accent, true, 320.0f - c, d, b, panel_h);
  canvas.DrawText(kFontSemiBold, title, kColText, kAlignLeft, 14, 334.0f - c, d + 10.0f, 1.0f);
  char counter[32];
  std::snprintf(counter, sizeof(counter), "%d / %d", selection + 1, n);
  canvas.DrawText(kFontMono, counter, kColDimText, kAlignRight, 9, 320.0f - c + b - 14.0f, d + 14.0f, 1.0f);

  // Marks on the panel's sides when columns lie beyond them.
  const float mid = d + 40.0f + 11.0f * static_cast<float>(r);
  if (first > 0) {
    const float x = 320.0f - c + 6.0f;
    const float tri[8] = {x + 5, mid - 6, x, mid, x + 5, mid + 6, x + 5, mid - 6};
    canvas.Polyline(tri, 4, accent, 1.6f, 1.0f);
  }
  if (first + shown < ColumnCount()) {
    const float x = 320.0f - c + b - 6.0f;
    const float tri[8] = {x - 5, mid - 6, x, mid, x - 5, mid + 6, x - 5, mid - 6};
    canvas.Polyline(tri, 4, accent, 1.6f, 1.0f);
  }

  const int begin = first * kListRowsPerColumn;
  const int end = std::min(n, (first + shown) * kListRowsPerColumn);
  for (int i = begin; i < end; ++i) {
    const float x = 332.0f - c + a * static_cast<float>(i / kListRowsPerColumn - first);
    const float y = d + 40.0f + 22.0f * static_cast<float>(i % kListRowsPerColumn);
    const bool selected = i == selection;
    canvas.FillRoundRect(selected ? accent : kColBox, x, y, a - 8.0f, 19.0f, 4.0f, selected ? 1.0f : 0.6f);
    char number[16];
    std::snprintf(number, sizeof(number), "%2d", i + 1);
    canvas.DrawText(kFontMono, number, selected ? kColBackground : kColDimText, kAlignLeft, 8, x + 5.0f,
                    y + 5.0f, 1.0f);
    // A list that loads only on A names the row in use, so a highlight
    // beside a picture or sample still playing cannot be taken for it.
    const bool tag_current = tags_current && i == initial;
    const float tag_w = tag_current ? tag_room : 0.0f;
    float size = 10.0f;
    const std::string text = RowText(canvas, i, a - 40.0f - tag_w, &size);
    const uint32_t colour = selected ? kColBackground : (i == initial ? accent : kColText);
    canvas.DrawText(kFontMedium, text, colour, kAlignLeft, size, x + 24.0f, y + 3.0f + 0.5f * (10.0f - size), 1.0f);
    if (tag_current) {
      canvas.DrawText(kFontMono, "CURRENT", selected ? kColBackground : accent, kAlignRight, 8, x + a - 13.0f,
                      y + 5.0f, 1.0f);
    } else if (i == initial && initial != selection) {
      canvas.FillCircle(accent, x + a - 16.0f, y + 9.0f, 2.5f, 1.0f);
    }
  }
}

}  // namespace fent
