/*
 * Tests ListOverlay's navigation, opening, cancel, commit, column scrolling and drawing. Lists
 * opened through OpenList log the rows their move and choose actions receive into a Recorder, so
 * each test can check which actions ran and with what. Drawing tests capture the strings sent to
 * the canvas through a TextRecorder and look for the CURRENT tag a list without a move action puts
 * beside its opening row.
 */
#include "ui/widgets/ListOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/app/ButtonId.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "ui/canvas/TextRecorder.h"

namespace fent {
namespace {

std::vector<std::string> Items(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back("ITEM " + std::to_string(i));
  return v;
}

struct Recorder {
  std::vector<int> moves, chooses;
};

// on_choose is assigned after Open because Open clears it. The Recorder must outlive the returned
// list, since both actions keep its pointer.
ListOverlay OpenList(int n, int selection, Recorder* rec) {
  ListOverlay list;
  list.Open("T", Items(n), selection, 0xFF00FF00u, [rec](int row) { rec->moves.push_back(row); });
  list.on_choose = [rec](int row) { rec->chooses.push_back(row); };
  return list;
}

TEST(ListOverlay, NavigationTable) {
  struct Case { int n, from, button, want; };
  // With 12 rows per column, RIGHT from 3 in 30 rows reaches 15 and from 25 clamps to 29, and LEFT
  // from 20 reaches 8. A 7-row list steps 7 rows, so RIGHT from 2 clamps to 6. A 1-row list wraps
  // onto itself, so no move action runs.
  const Case cases[] = {
      {5, 0, kUp, 4},     {5, 4, kDown, 0},    {5, 2, kUp, 1},     {5, 2, kDown, 3},
      {30, 3, kRight, 15}, {30, 25, kRight, 29}, {30, 5, kLeft, 0}, {30, 20, kLeft, 8},
      {7, 2, kRight, 6},  {7, 6, kLeft, 0},    {1, 0, kUp, 0},     {1, 0, kDown, 0},
      {999, 998, kDown, 0}, {999, 0, kUp, 998}, {999, 990, kRight, 998},
  };
  for (const Case& c : cases) {
    Recorder rec;
    ListOverlay list = OpenList(c.n, c.from, &rec);
    // Navigate answers true for each direction button even when the row stays the same.
    EXPECT_TRUE(list.Navigate(c.button));
    EXPECT_EQ(list.selection, c.want) << c.n << " items from " << c.from;
    // The move action runs exactly when the row changed.
    if (c.want == c.from) EXPECT_TRUE(rec.moves.empty());
    else EXPECT_EQ(rec.moves, std::vector<int>{c.want});
  }
}

TEST(ListOverlay, OpenClampsSelectionAndIgnoresEmptyLists) {
  Recorder rec;
  ListOverlay list = OpenList(4, 9, &rec);
  EXPECT_TRUE(list.open);
  // Open clamps 9 into 0..3, and initial follows the clamped row.
  EXPECT_EQ(list.selection, 3);
  EXPECT_EQ(list.initial, 3);
  // An empty list returns before any field is touched, so the earlier title, items and on_choose
  // survive.
  list.Open("EMPTY", {}, 0, 0, nullptr);  // leaves the open list alone
  EXPECT_EQ(list.title, "T");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(list.on_choose != nullptr);
}

TEST(ListOverlay, CancelRestoresTheInitialRowOnlyAfterARealMove) {
  Recorder rec;
  ListOverlay list = OpenList(5, 1, &rec);
  // Closing without any move runs no move action.
  list.Close(false);
  EXPECT_TRUE(rec.moves.empty());
  EXPECT_FALSE(list.open);

  list = OpenList(5, 1, &rec);
  list.Navigate(kDown);
  list.Navigate(kUp);  // back on the initial row
  // Drops the logged moves 2 and 1; Close then finds selection equal to initial and restores
  // nothing.
  rec.moves.clear();
  list.Close(false);
  EXPECT_TRUE(rec.moves.empty());

  list = OpenList(5, 1, &rec);
  list.Navigate(kDown);
  list.Navigate(kDown);
  list.Close(false);
  // Two live moves, then the cancel runs the move action once more with the opening row 1.
  EXPECT_EQ(rec.moves, (std::vector<int>{2, 3, 1}));
  EXPECT_TRUE(rec.chooses.empty());
}

TEST(ListOverlay, CommitRunsChooseOnceAfterClosingSoItMayOpenAnotherList) {
  Recorder rec;
  ListOverlay list = OpenList(5, 0, &rec);
  list.Navigate(kDown);
  bool was_open_inside = true;
  list.on_choose = [&](int row) {
    rec.chooses.push_back(row);
    was_open_inside = list.open;
    list.Open("NEXT", Items(2), 1, 0, nullptr);
  };
  // Close copies on_choose and clears the list before calling it, so the action sees the list
  // closed and the list it reopens is still open afterwards.
  list.Close(true);
  EXPECT_EQ(rec.chooses, std::vector<int>{1});
  EXPECT_FALSE(was_open_inside);
  EXPECT_TRUE(list.open);
  EXPECT_EQ(list.title, "NEXT");
  EXPECT_EQ(list.selection, 1);
}

TEST(ListOverlay, LongListsScrollSoTheHighlightedColumnIsShown) {
  Recorder rec;
  ListOverlay list = OpenList(999, 0, &rec);
  // 999 rows in columns of 12 need ceil(999/12) = 84 columns.
  EXPECT_EQ(list.ColumnCount(), 84);
  EXPECT_EQ(list.ShownColumns(), kListVisibleColumns);
  EXPECT_EQ(list.first_column, 0);
  list.Navigate(kUp);  // wraps to row 998, column 83
  EXPECT_EQ(list.selection, 998);
  // Row 998 lies in column 83, which must be the last of the 4 shown, so first_column becomes 80.
  EXPECT_EQ(list.first_column, 83 - kListVisibleColumns + 1);
  // Each LEFT moves 12 rows, so 200 presses are more than the 84 needed to clamp at row 0.
  for (int i = 0; i < 200; ++i) list.Navigate(kLeft);
  EXPECT_EQ(list.selection, 0);
  EXPECT_EQ(list.first_column, 0);
  // Walking down one row at a time keeps every highlighted row on screen.
  for (int i = 0; i < 998; ++i) {
    list.Navigate(kDown);
    const int column = list.selection / kListRowsPerColumn;
    ASSERT_GE(column, list.first_column);
    ASSERT_LT(column, list.first_column + list.ShownColumns());
  }
  // Opening on a far row starts scrolled to it.
  ListOverlay far = OpenList(999, 500, &rec);
  // Row 500 lies in column 41, which the view that Open scrolls to must include.
  EXPECT_LE(far.first_column, 500 / 12);
  EXPECT_GT(far.first_column + far.ShownColumns(), 500 / 12);
}

std::vector<std::string> DrawnTexts(const ListOverlay& list) {
  std::vector<uint32_t> pixels(640 * 480, 0);
  Canvas canvas;
  canvas_testing::TextRecorder probe;
  canvas.SetTarget(pixels.data(), 640, 480, 640);
  canvas.SetTextProbe(&probe);
  list.Draw(canvas);
  return probe.texts;
}

// A list that loads only on A (no move action) names the row in use, so the
// highlight on another row is not taken for what plays; a list that applies
// every move needs no such mark.
TEST(ListOverlay, ALoadOnCommitListNamesTheCurrentRow) {
  ListOverlay list;
  // Passing no move action makes the list tag its opening row 1 as CURRENT.
  list.Open("LOAD IMAGE", {"(NO IMAGE)", "horizon.png", "stripes.png"}, 1, 0xFFFFB46Au, nullptr);
  list.Navigate(kUp);
  ASSERT_EQ(list.selection, 0);
  const std::vector<std::string> texts = DrawnTexts(list);
  const auto current = std::find(texts.begin(), texts.end(), "CURRENT");
  ASSERT_NE(current, texts.end());
  EXPECT_EQ(*(current - 1), "horizon.png");  // drawn right after its row
  // Only the opening row is tagged, not the highlighted row 0.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "CURRENT"), 1);

  Recorder rec;
  const ListOverlay live = OpenList(3, 1, &rec);
  const std::vector<std::string> live_texts = DrawnTexts(live);
  // OpenList supplies a move action, so no tag is drawn.
  EXPECT_EQ(std::find(live_texts.begin(), live_texts.end(), "CURRENT"), live_texts.end());
}

// The CURRENT tag never cuts the row it marks: a missing sample's row is
// read whole beside it, highlighted or not.
TEST(ListOverlay, TheCurrentRowIsReadWholeBesideItsTag) {
  const std::string fonts = testfonts::RealFontFolder();
  // The fit depends on real glyph widths, so the test skips without the fonts.
  if (fonts.empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
  const std::string row = "glass_bell.wav  (MISSING)";
  // Runs once with the tagged row highlighted and once after moving the highlight to row 0.
  for (const int highlighted : {1, 0}) {
    SCOPED_TRACE(highlighted);
    ListOverlay list;
    // With only 4 rows, Draw widens the single column to the longest row plus 52 plus the tag's
    // room on the opening row, so its text should need no cut.
    list.Open("V9 SAMPLER  SAMPLE", {"(NO SAMPLE)", row, "* RECORD THE MIX", "* RECORD THE INPUT"}, 1,
              0xFFFF8C6Bu, nullptr);
    if (highlighted == 0) list.Navigate(kUp);
    std::vector<uint32_t> pixels(640 * 480, 0);
    Canvas canvas;
    ASSERT_TRUE(canvas.LoadFonts(fonts));
    canvas_testing::TextRecorder probe;
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    canvas.SetTextProbe(&probe);
    list.Draw(canvas);
    EXPECT_TRUE(probe.Drew(row));
    EXPECT_TRUE(probe.Drew("CURRENT"));
  }
}

}  // namespace
}  // namespace fent
