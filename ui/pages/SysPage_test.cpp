// The SYS page: what each row shows, and the project slots worked through the
// page with the buttons alone in a scratch base directory.
#include "ui/pages/SysPage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/io/FileUtil.h"
#include "core/project/ProjectReader.h"
#include "tests/support/FilesAsUser.h"
#include "tests/support/StepUntil.h"
#include "ui/app/ButtonId.h"
#include "ui/pages/ButtonSessionTest.h"

namespace fent {
namespace {

class SysPageTest : public pagetest::ButtonSessionTest {
 protected:
  int FocusedRow() {
    app().RebuildControls();
    const Control* c = app().SelectedControl();
    return c && c->type == kCtlSysRow ? c->index : -1;
  }
  // What keeps the buttons from the page, when a question does.
  std::string OpenQuestion() {
    return app().confirm_prompt.empty() ? "" : "the question \"" + app().confirm_prompt + "\" stays open";
  }
  // Moves the focus with the D-pad until it is on the row (geometric focus,
  // as a player reaches it).
  void FocusRow(int row) {
    const auto on_row = [&] { return FocusedRow() == row; };
    const auto toward_row = [&] {
      int best = kDown;
      const Control* c = app().SelectedControl();
      const int target = f_->Find(kCtlSysRow, row);
      if (c && target >= 0) {
        const Control& t = app().controls[target];
        if (t.x > c->x + 1) best = kRight;
        else if (t.x < c->x - 1) best = kLeft;
        else best = t.y > c->y ? kDown : kUp;
      }
      Tap(best);
    };
    ASSERT_TRUE(testing::StepUntil("the focus on SYS row " + std::to_string(row), 40, on_row, toward_row))
        << OpenQuestion();
  }
  // Chooses the slot on the SLOT row, A held with LEFT or RIGHT.
  void ChooseSlot(int slot) {
    FocusRow(0);
    const auto chosen = [&] { return app().current_slot == slot; };
    const auto toward_slot = [&] { Hold(kA, app().current_slot < slot ? kRight : kLeft); };
    ASSERT_TRUE(testing::StepUntil("slot " + std::to_string(slot + 1) + " chosen on the SLOT row", 2 * kSlotCount,
                                   chosen, toward_slot))
        << OpenQuestion();
  }
};

TEST_F(SysPageTest, RowValueTexts) {
  Settings& st = f_->settings;
  ProjectState& p = *f_->project;
  const struct {
    const char* what;
    std::function<void()> set;
    int row;
    const char* text;
  } cases[] = {
      {"slot never saved", [&] { app().current_slot = 2; }, 0, "03 (EMPTY)"},
      {"last slot", [&] { app().current_slot = 15; }, 0, "16 (EMPTY)"},
      {"tempo", [&] { p.bpm = 123.4f; }, 5, "123"},
      {"tempo rounds", [&] { p.bpm = 99.6f; }, 5, "100"},
      {"swing", [&] { p.swing = 0.56f; }, 6, "56%"},
      {"straight", [&] { p.swing = 0.5f; }, 6, "50%"},
      {"master", [&] { p.master = 0.8f; }, 7, "80"},
      {"master rounds to nearest", [&] { p.master = 0.806f; }, 7, "81"},
      {"other channels on", [&] { st.midi_keys_to_selected = 1; }, 11, "SELECTED V"},
      {"other channels off", [&] { st.midi_keys_to_selected = 0; }, 11, "IGNORE"},
      {"clock in on", [&] { st.midi_clock_in = 1; }, 12, "ON"},
      {"clock in off", [&] { st.midi_clock_in = 0; }, 12, "OFF"},
      {"clock out off", [&] { st.midi_clock_out = 0; }, 13, "OFF"},
      {"channels", [] {}, 14, "SCALE PAGE"},
      {"not recording", [] {}, 20, "START"},
      {"24 bit", [&] { st.record_bits = 24; }, 21, "24-BIT"},
      {"16 bit", [&] { st.record_bits = 16; }, 21, "16-BIT"},
      {"ten stems", [&] { st.record_stems = 1; }, 22, "MIX+10 STEMS"},
      {"mix only", [&] { st.record_stems = 0; }, 22, "MIX ONLY"},
      {"swapped", [&] { st.swap_ab = 1; }, 30, "SWAPPED"},
      {"normal", [&] { st.swap_ab = 0; }, 30, "NORMAL"},
      {"joystick on", [&] { st.joystick_mod = 1; }, 32, "ON"},
      {"joystick off", [&] { st.joystick_mod = 0; }, 32, "OFF"},
      {"load slot acts only", [] {}, 1, ""},
      {"save slot acts only", [] {}, 2, ""},
      {"new project acts only", [] {}, 3, ""},
      {"demo acts only", [] {}, 4, ""},
      {"rescan acts only", [] {}, 10, ""},
      {"quit acts only", [] {}, 31, ""},
  };
  for (const auto& c : cases) {
    c.set();
    EXPECT_EQ(SysRowValue(app(), c.row), c.text) << c.what;
  }
}

// The SLOT row names what the slot holds: the name of its project, or EMPTY
// only when nothing stands at its name; anything there that cannot be read as
// a project says so, so that no one saves over it unawares. The page reads
// the slot afresh each time it opens.
TEST_F(SysPageTest, TheSlotRowNamesWhatTheSlotHolds) {
  namespace fs = std::filesystem;
  const std::string slot = dir_ + "/projects/P03.mrd";
  fs::create_directories(dir_ + "/projects");
  app().current_slot = 2;
  const auto put = [&slot](const std::string& text) {
    std::FILE* f = std::fopen(slot.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  const auto save_named = [&](const char* name) {
    CopyText(f_->project->name, name);
    app().SaveSlot(2);
  };
  const struct {
    const char* what;
    std::function<void()> make;
    const char* text;
  } cases[] = {
      {"nothing", [] {}, "03 (EMPTY)"},
      {"link to nowhere", [&] { fs::create_symlink(dir_ + "/projects/gone.mrd", slot); }, "03 (UNREADABLE)"},
      {"looping link", [&] { fs::create_symlink("P03.mrd", slot); }, "03 (UNREADABLE)"},
      {"folder", [&] { fs::create_directory(slot); }, "03 (UNREADABLE)"},
      // Never opened for reading, so it cannot stall the frame.
      {"FIFO", [&] { ASSERT_EQ(mkfifo(slot.c_str(), 0644), 0); }, "03 (UNREADABLE)"},
      {"not a project", [&] { put("hello\nname NOT REALLY\n"); }, "03 (UNREADABLE)"},
      {"saved project", [&] { save_named("MY SONG"); }, "03 MY SONG"},
      {"a new project's name", [&] { save_named("UNTITLED"); }, "03 UNTITLED"},
      {"no name", [&] { save_named(""); }, "03 (NO NAME)"},
      {"older file without a name line", [&] { put("MIREDUNE 1\nbpm 100\nend\n"); }, "03 UNTITLED"},
  };
  for (const auto& c : cases) {
    fs::remove(slot);
    c.make();
    app().SetPage(kSys);
    EXPECT_EQ(SysRowValue(app(), 0), c.text) << c.what;
  }
  // Kept while the page shows: the slot is not read again each frame.
  fs::remove(slot);
  app().SetPage(kSys);
  EXPECT_EQ(SysRowValue(app(), 0), "03 (EMPTY)");
  put("FENTROLA 1\nname ELSEWHERE\nend\n");
  EXPECT_EQ(SysRowValue(app(), 0), "03 (EMPTY)");
  app().SetPage(kRack);
  app().SetPage(kSys);
  EXPECT_EQ(SysRowValue(app(), 0), "03 ELSEWHERE");
}

// In a projects folder that may not be searched a saved slot cannot be
// looked at: it is unreadable, not empty, on the page and when loaded. A
// slot the folder's listing shows missing is still empty; where not even a
// listing can be had, no slot is called empty.
TEST_F(SysPageTest, ASlotInAFolderThatMayNotBeSearchedIsNotCalledEmpty) {
  const std::string projects = dir_ + "/projects";
  app().SaveSlot(2);
  ASSERT_EQ(app().message, "SAVED TO SLOT 03");
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const struct {
    const char* folder;
    mode_t mode;
    const char* saved_row;
    const char* missing_row;
    const char* missing_load;
  } cases[] = {
      {"listed, not searched", 0666, "03 (UNREADABLE)", "04 (EMPTY)", "SLOT IS EMPTY"},
      {"neither listed nor searched", 0, "03 (UNREADABLE)", "04 (UNREADABLE)", "SLOT CANNOT BE READ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_EQ(chmod(projects.c_str(), c.mode), 0);
    {
      fenttest::FilesAsUser user;
      app().SetPage(kSys);
      app().current_slot = 2;
      EXPECT_EQ(SysRowValue(app(), 0), c.saved_row);
      EXPECT_FALSE(app().LoadSlot(2));
      EXPECT_EQ(app().message, "SLOT CANNOT BE READ");
      app().current_slot = 3;
      EXPECT_EQ(SysRowValue(app(), 0), c.missing_row);
      EXPECT_FALSE(app().LoadSlot(3));
      EXPECT_EQ(app().message, c.missing_load);
    }
    ASSERT_EQ(chmod(projects.c_str(), 0755), 0);
  }
  // Searchable again, the slot is there as it was.
  app().SetPage(kSys);
  app().current_slot = 2;
  EXPECT_EQ(SysRowValue(app(), 0), "03 UNTITLED");
  EXPECT_TRUE(app().LoadSlot(2));
}

TEST_F(SysPageTest, EveryRowIsAControlInTheOrderOfTheColumns) {
  const std::vector<Control> rows = f_->OfType(f_->Layout(kSys), kCtlSysRow);
  const int ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 20, 21, 22, 30, 32, 31};
  ASSERT_EQ(rows.size(), std::size(ids));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].index, ids[i]);
    EXPECT_EQ(rows[i].w, 188.0f);
    EXPECT_EQ(rows[i].h, 22.0f);
  }
  EXPECT_EQ(rows[0].x, 16.0f);   // SLOT
  EXPECT_EQ(rows[0].y, 58.0f);
  EXPECT_EQ(rows[8].x, 226.0f);  // RESCAN PORTS
  EXPECT_EQ(rows[8].y, 84.0f);
  EXPECT_EQ(rows[18].x, 436.0f);  // QUIT
  EXPECT_EQ(rows[18].y, 266.0f);
}

TEST_F(SysPageTest, SlotsAreChosenSavedLoadedAndReplacedThroughThePage) {
  ProjectState& p = *f_->project;
  Tap(kMenu);
  ASSERT_EQ(app().page, kSys);
  ASSERT_EQ(FocusedRow(), 0);

  // Slot 3, saved: the file appears and the row no longer says empty.
  Hold(kA, kRight, 2);
  EXPECT_EQ(app().current_slot, 2);
  Hold(kA, kLeft, 5);  // held at the first slot
  EXPECT_EQ(app().current_slot, 0);
  Hold(kA, kRight, 2);
  EXPECT_EQ(SysRowValue(app(), 0), "03 (EMPTY)");
  p.bpm = 97.0f;
  FocusRow(2);
  Tap(kA);
  EXPECT_EQ(app().message, "SAVED TO SLOT 03");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/projects/P03.mrd"));
  EXPECT_EQ(SysRowValue(app(), 0), "03 UNTITLED");

  // A new project asks first; B keeps the work.
  p.bpm = 140.0f;
  FocusRow(3);
  Tap(kA);
  EXPECT_FALSE(app().confirm_prompt.empty());
  Tap(kB);
  EXPECT_TRUE(app().confirm_prompt.empty());
  EXPECT_EQ(p.bpm, 140.0f);
  Tap(kA);
  Tap(kA);
  EXPECT_EQ(app().message, "NEW PROJECT");
  EXPECT_NE(p.bpm, 140.0f);

  // Loading the slot asks too, then brings the saved tempo back.
  FocusRow(1);
  Tap(kA);
  EXPECT_NE(app().confirm_prompt.find("LOAD SLOT 3"), std::string::npos);
  Tap(kA);
  EXPECT_EQ(p.bpm, 97.0f);

  // The demo, confirmed.
  FocusRow(4);
  Tap(kA);
  Tap(kA);
  // Its samples and picture are not in this scratch folder.
  EXPECT_EQ(app().message, "DEMO LOADED - 2 SAMPLES + PICTURE NOT LOADED");
}

// SAVE SLOT and SELECT+B write over a slot at once only when it is empty or
// the project's own (loaded from or last saved to); any other slot holds
// another project, whatever the names, and the save asks first. B keeps the
// slot as it was; A saves, and from then on the slot is the project's own.
TEST_F(SysPageTest, SavingIntoAnotherProjectsSlotAsksFirst) {
  namespace fs = std::filesystem;
  const auto plant = [this](int slot, const std::string& text) {
    fs::create_directories(dir_ + "/projects");
    std::FILE* f = std::fopen(app().SlotPath(slot).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  const auto choose_slot = [this](int slot) { ChooseSlot(slot); };
  const auto confirmed = [this](int row) {
    FocusRow(row);
    Tap(kA);
    ASSERT_FALSE(app().confirm_prompt.empty());
    Tap(kA);
  };
  const auto new_project = [&] { confirmed(3); };
  const auto demo = [&] { confirmed(4); };
  const auto load = [&](int slot) {
    choose_slot(slot);
    confirmed(1);
    ASSERT_EQ(app().message.rfind("LOADED SLOT", 0), 0u) << app().message;
  };
  enum How { kSaveSlotRow, kSelectB };
  const auto save = [&](int slot, How how) {
    choose_slot(slot);
    app().message.clear();
    if (how == kSaveSlotRow) {
      FocusRow(2);
      Tap(kA);
    } else {
      app().Button(kSelect, true);
      Tap(kB);
      app().Button(kSelect, false);
    }
  };
  // The name the slot's file loads with ("-" when it is no project).
  const auto saved_name = [this](int slot) {
    std::string text;
    auto read = std::make_unique<ProjectState>();
    if (!ReadWholeFile(app().SlotPath(slot), text) || !ReadProjectText(text.c_str(), *read)) return std::string("-");
    return std::string(read->name);
  };
  // Slot 01 holds MY SONG, slot 03 something that cannot be read.
  const auto plant_slots = [&] {
    fs::remove_all(dir_ + "/projects");
    plant(0, "FENTROLA 1\nname MY SONG\nbpm 91\nsong_mode 0 1 1\nsong 0 4 0 0 0 0 0 0 0 0 0 0\nend\n");
    plant(2, std::string("\x00\x01junk", 6));
  };
  const struct {
    const char* what;
    std::function<void()> begin;
    int slot;
    const char* prompt;  // "" when it saves at once
  } cases[] = {
      {"a new project over another", new_project, 0, "SLOT 01 HOLDS MY SONG - SAVE OVER IT?"},
      {"a second new project over the first",
       [&] {
         new_project();
         save(1, kSaveSlotRow);  // an empty slot: at once
         ASSERT_EQ(app().message, "SAVED TO SLOT 02");
         new_project();
       },
       1, "SLOT 02 HOLDS UNTITLED - SAVE OVER IT?"},
      {"the demo, never loaded from a slot", demo, 0, "SLOT 01 HOLDS MY SONG - SAVE OVER IT?"},
      {"a slot that cannot be read", new_project, 2, "SLOT 03 CANNOT BE READ - SAVE OVER IT?"},
      {"another project's slot after a load", [&] { load(0); }, 1, ""},  // empty
      {"back into the slot it was loaded from", [&] { load(0); }, 0, ""},
      {"back into the slot it was saved to",
       [&] {
         new_project();
         save(3, kSaveSlotRow);
       },
       3, ""},
      {"the slot loaded from, after a copy went elsewhere",
       [&] {
         load(0);
         save(4, kSaveSlotRow);
       },
       0, ""},
      {"a loaded project into another project's slot",
       [&] {
         load(0);
         new_project();
         save(5, kSaveSlotRow);
         load(5);
       },
       0, "SLOT 01 HOLDS MY SONG - SAVE OVER IT?"},
  };
  Tap(kMenu);
  ASSERT_EQ(app().page, kSys);
  for (How how : {kSaveSlotRow, kSelectB}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (how == kSelectB ? " (SELECT+B)" : " (SAVE SLOT)"));
      plant_slots();
      c.begin();
      if (HasFatalFailure()) return;  // the next case would start from a broken state
      const std::string before = saved_name(c.slot);
      save(c.slot, how);
      EXPECT_EQ(app().confirm_prompt, c.prompt);
      char done[32];
      std::snprintf(done, sizeof done, "SAVED TO SLOT %02d", c.slot + 1);
      if (!app().confirm_prompt.empty()) {
        const std::vector<std::pair<std::string, std::string>> keys{{"A", "SAVE"}, {"B", "CANCEL"}};
        EXPECT_EQ(app().HintPairs(), keys);
        Tap(kB);
        EXPECT_TRUE(app().confirm_prompt.empty());
        EXPECT_EQ(app().message, "");
        EXPECT_EQ(saved_name(c.slot), before);
        save(c.slot, how);
        ASSERT_EQ(app().confirm_prompt, c.prompt);
        Tap(kA);
      }
      EXPECT_EQ(app().message, done);
      EXPECT_EQ(saved_name(c.slot), f_->project->name);
      // Now the project's own: the next save is one press.
      save(c.slot, how);
      EXPECT_EQ(app().confirm_prompt, "");
      EXPECT_EQ(app().message, done);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(SysPageTest, TempoSwingAndMasterFollowTheDpadWithinTheirRanges) {
  ProjectState& p = *f_->project;
  p.bpm = 120.0f;
  p.swing = 0.74f;
  p.master = 0.02f;
  Tap(kMenu);
  FocusRow(5);
  Hold(kA, kUp);
  EXPECT_EQ(SysRowValue(app(), 5), "121");
  Hold(kA, kRight);
  EXPECT_EQ(SysRowValue(app(), 5), "131");
  FocusRow(6);
  Hold(kA, kUp, 3);
  EXPECT_EQ(SysRowValue(app(), 6), "75%");
  FocusRow(7);
  Hold(kA, kLeft);
  EXPECT_EQ(SysRowValue(app(), 7), "0");
}

// LEFT and RIGHT go from panel to panel and enter each at its first row: two
// RIGHTs from SLOT reach RECORD WAV, never FORMAT, where A would change the
// recording format.
TEST_F(SysPageTest, RightAndLeftGoFromPanelToPanelAtTheirFirstRows) {
  Tap(kMenu);
  ASSERT_EQ(FocusedRow(), 0);
  const int path[] = {10, 20};
  for (int row : path) {
    Tap(kRight);
    EXPECT_EQ(FocusedRow(), row);
  }
  Tap(kRight);
  EXPECT_EQ(FocusedRow(), 20);  // no panel further right
  for (int i = 0; i < 3; ++i) Tap(kDown);
  EXPECT_EQ(FocusedRow(), 30);  // down the RECORD panel into SYSTEM
  Tap(kLeft);
  EXPECT_EQ(FocusedRow(), 10);
  Tap(kLeft);
  EXPECT_EQ(FocusedRow(), 0);
}

TEST_F(SysPageTest, FormatAndJoystickModFollowAAndTheDpad) {
  Settings& st = f_->settings;
  AudioEngine& engine = *f_->engine;
  auto set_sticks = [&] {
    for (int k = 0; k < 4; ++k) engine.stick[k].store(0.25f * static_cast<float>(k + 1));
  };
  auto sticks_zero = [&] {
    for (int k = 0; k < 4; ++k) {
      if (engine.stick[k].load() != 0.0f) return false;
    }
    return true;
  };
  st.record_bits = 24;
  Tap(kMenu);
  FocusRow(21);
  Tap(kA);
  EXPECT_EQ(st.record_bits, 16);
  Tap(kA);
  EXPECT_EQ(st.record_bits, 24);
  Hold(kA, kLeft);
  EXPECT_EQ(SysRowValue(app(), 21), "16-BIT");
  Hold(kA, kLeft);  // stays
  EXPECT_EQ(st.record_bits, 16);
  Hold(kA, kRight);
  EXPECT_EQ(SysRowValue(app(), 21), "24-BIT");

  st.joystick_mod = 1;
  FocusRow(32);
  set_sticks();
  Hold(kA, kRight);  // on stays on; the sticks keep their values
  EXPECT_EQ(SysRowValue(app(), 32), "ON");
  EXPECT_FALSE(sticks_zero());
  Hold(kA, kLeft);  // off: the sticks stop modulating at once
  EXPECT_EQ(SysRowValue(app(), 32), "OFF");
  EXPECT_TRUE(sticks_zero());
  Tap(kA);
  EXPECT_EQ(st.joystick_mod, 1);
  set_sticks();
  Tap(kA);  // A off zeroes them too
  EXPECT_EQ(st.joystick_mod, 0);
  EXPECT_TRUE(sticks_zero());
}

}  // namespace
}  // namespace fent
