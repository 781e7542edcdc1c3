// The one modal list every picker uses: a title, rows of text laid out in
// columns of 12, a highlighted row and two actions. Moving the highlight runs
// the move action at once (live preview); cancelling after a move runs it
// again with the row the list opened on; committing runs the choose action
// after the list has closed, so that action may open another list.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fent {

class Canvas;

constexpr int kListRowsPerColumn = 12;
// Columns shown side by side; longer lists scroll by column so the
// highlighted row always stays on screen.
constexpr int kListVisibleColumns = 4;
constexpr float kListColumnWidth = 150.0f;

struct ListOverlay {
  bool open = false;
  std::string title;
  std::vector<std::string> items;
  int selection = 0;
  int initial = 0;
  uint32_t accent = 0;
  int first_column = 0;  // first column drawn
  std::function<void(int)> on_move;
  std::function<void(int)> on_choose;
  // What A does on a row, in the footer's words, for a list whose rows do
  // different things (a sample list's record rows record rather than load);
  // unset, or an empty answer, leaves the footer's usual word.
  std::function<std::string(int)> row_action;
  // The word that closes a row and is what the row is there to say (a kept
  // file's "  (MISSING)"): drawn whole in every layout, the text before it
  // giving way first. Unset, or an empty answer, lets the whole row give way.
  std::function<std::string(int)> row_word;

  // Opens the list; an empty item list opens nothing and leaves everything as
  // it was. The choose action and the row action and word are cleared: a
  // caller that needs them assigns on_choose, row_action and row_word after
  // Open returns.
  void Open(const std::string& list_title, std::vector<std::string> list_items, int list_selection,
            uint32_t list_accent, std::function<void(int)> move_action);

  // Closes it, committing or cancelling (see above).
  void Close(bool commit);

  // UP, DOWN (wrapping), LEFT, RIGHT (one column, stopping at the ends) for a
  // ButtonId; runs the move action when the row changes. False for any other
  // button.
  bool Navigate(int button);

  int Count() const { return static_cast<int>(items.size()); }
  int ColumnCount() const { return (Count() + kListRowsPerColumn - 1) / kListRowsPerColumn; }
  int ShownColumns() const;

  // Draws the overlay over the whole screen.
  void Draw(Canvas& canvas) const;

 private:
  void KeepSelectionVisible();
  // Row i's text as it fits in room, and the size it is drawn at.
  std::string RowText(Canvas& canvas, int i, float room, float* size) const;
};

}  // namespace fent
