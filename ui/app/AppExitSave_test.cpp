// The exit's writes (autosave, settings.cfg) where the card cannot take them,
// and a settings.cfg that reads only in part: real files in a scratch base
// folder, a small card for a full or read-only one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/io/FileUtil.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectWriter.h"
#include "core/project/SettingsFixture.h"
#include "core/project/SharedValue.h"
#include "tests/support/SmallCard.h"
#include "ui/app/AppTestFixture.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"

namespace fent {
namespace exit_save_test {

namespace fs = std::filesystem;

class AppExitSaveTest : public ::testing::Test, public AppFixture {
 protected:
  // The project name a project file holds ("" when it holds none).
  std::string NameIn(const std::string& path) {
    ProjectState other;
    AudioEngine scratch(other, settings, nullptr);
    const std::string text = Read(path);
    if (!LoadProjectText(text.c_str(), other, scratch)) return "";
    return other.name;
  }
  void Restart() {
    settings = Settings{};
    MakeApp();
    app->LoadStartupState();
  }
  void ChooseQuit() {
    app->Click(Make(kCtlSysRow, 31, 0, 0, 0));
    ASSERT_EQ(app->confirm_prompt, "QUIT FENTROLA? (PROJECT IS AUTOSAVED)");
    Tap(kA);
  }
  // Quitting from the menu leaves the program open with the question why;
  // B stays, and A on the same question quits without the files.
  void ExpectQuitStaysOpen(const std::string& prompt) {
    ChooseQuit();
    EXPECT_FALSE(app->quit);
    EXPECT_EQ(app->confirm_prompt, prompt);
    const auto hints = app->HintPairs();
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0].second, "QUIT ANYWAY");
    EXPECT_EQ(hints[1].second, "STAY");
    Tap(kB);
    EXPECT_FALSE(app->quit);
    EXPECT_TRUE(app->confirm_prompt.empty());
    ChooseQuit();
    EXPECT_EQ(app->confirm_prompt, prompt);
    Tap(kA);
    EXPECT_TRUE(app->quit);
  }
  // A fresh base folder with an earlier autosave, and a folder in the way
  // of the exit's temporary autosave or settings file (or both).
  void StartWithBlockedWrites(bool autosave, bool settings) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    MakeApp();
    EarlierAutosave();
    if (autosave) fs::create_directory(app->AutosavePath() + ".tmp");
    if (settings) fs::create_directory(app->SettingsPath() + ".tmp");
  }
  // An autosave from an earlier run, which a failed exit must leave whole.
  void EarlierAutosave() {
    CreateDirectories(dir + "/projects");
    CopyText(project->name, "EARLIER");
    ASSERT_TRUE(WriteFileAtomic(app->AutosavePath(), SaveProjectText(*project)));
    app->LoadStartupState();
    ASSERT_EQ(std::string(project->name), "EARLIER");
    CopyText(project->name, "TONIGHT");
  }
};

TEST_F(AppExitSaveTest, QuitFromTheMenuWritesAutosaveAndSettingsFirst) {
  app->LoadStartupState();
  app->current_slot = 5;
  CopyText(project->name, "TONIGHT");
  ChooseQuit();
  EXPECT_TRUE(app->quit);
  EXPECT_TRUE(app->confirm_prompt.empty());
  EXPECT_EQ(NameIn(app->AutosavePath()), "TONIGHT");
  EXPECT_NE(Read(app->SettingsPath()).find("last_project 5\n"), std::string::npos);
  EXPECT_FALSE(PathOccupied(app->AutosaveMarkerPath()));
  Restart();
  EXPECT_STREQ(project->name, "TONIGHT");
  EXPECT_EQ(app->message.find("FAILED"), std::string::npos) << app->message;
}

// A folder where a temporary file must go blocks that write: the question
// names which file failed, and the earlier autosave stays whole.
TEST_F(AppExitSaveTest, QuitThatCannotWriteStaysOpenAndSaysWhy) {
  struct Case {
    const char* name;
    bool block_autosave;
    bool block_settings;
    const char* prompt;
    const char* next_start;  // after A QUIT ANYWAY
  };
  const Case cases[] = {
      {"autosave", true, false, "AUTOSAVE FAILED - FOLDER MISSING OR BLOCKED", "LAST AUTOSAVE FAILED"},
      {"settings", false, true, "SETTINGS SAVE FAILED - FOLDER MISSING OR BLOCKED", "LAST SETTINGS SAVE FAILED"},
      {"both", true, true, "AUTOSAVE + SETTINGS FAILED - FOLDER MISSING OR BLOCKED",
       "LAST AUTOSAVE + SETTINGS FAILED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWithBlockedWrites(c.block_autosave, c.block_settings);
    ExpectQuitStaysOpen(c.prompt);
    EXPECT_EQ(NameIn(app->AutosavePath()), c.block_autosave ? "EARLIER" : "TONIGHT");
    EXPECT_EQ(PathOccupied(app->SettingsPath()), !c.block_settings);
    Restart();
    EXPECT_EQ(app->message, c.next_start);
  }
}

// A file standing where the projects folder belongs blocks the autosave's
// folder: the question names the folder, not the .bad files (clearing those
// would not help), and the settings beside it are still written.
TEST_F(AppExitSaveTest, AFileWhereTheProjectsFolderBelongsIsNamedAsTheFolderBlocked) {
  app->LoadStartupState();
  std::ofstream(dir + "/projects") << "a file, not a folder\n";
  CopyText(project->name, "TONIGHT");
  ExpectQuitStaysOpen("AUTOSAVE FAILED - FOLDER MISSING OR BLOCKED");
  EXPECT_EQ(Read(dir + "/projects"), "a file, not a folder\n");
  EXPECT_NE(Read(app->SettingsPath()).find("last_project"), std::string::npos);
}

TEST_F(AppExitSaveTest, QuitOnAFullOrReadOnlyCardStaysOpenAndSaysWhy) {
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "full");
    fenttest::SmallCard card(dir + "/projects", 256 * 1024);
    if (!card.Mounted()) GTEST_SKIP() << "no mount namespace here for a small card";
    MakeApp();
    EarlierAutosave();
    if (read_only) {
      ASSERT_TRUE(card.MakeReadOnly());
    } else {
      // Filled to the last byte by a recording, say.
      std::ofstream filler(dir + "/projects/filler", std::ios::binary);
      const std::string block(4096, 'x');
      for (int i = 0; i < 128 && filler.write(block.data(), block.size()); ++i) filler.flush();
    }
    ExpectQuitStaysOpen(read_only ? "AUTOSAVE FAILED - CARD READ-ONLY" : "AUTOSAVE FAILED - CARD FULL");
    EXPECT_EQ(NameIn(app->AutosavePath()), "EARLIER");
    EXPECT_NE(Read(app->SettingsPath()).find("last_project"), std::string::npos);  // off the card
    // A full card still took the empty marker; a read-only one took nothing.
    Restart();
    EXPECT_STREQ(project->name, "EARLIER");
    EXPECT_EQ(app->message == "LAST AUTOSAVE FAILED", !read_only) << app->message;
  }
}

// A signal or a closed window cannot ask: the failure is logged, and the
// next start finds the marker the failed write left and says so, until an
// exit writes that file again.
TEST_F(AppExitSaveTest, AnExitThatCouldNotAskIsSaidAtTheNextStart) {
  struct Case {
    const char* name;
    bool block_autosave;
    bool block_settings;
    const char* next_start;
  };
  const Case cases[] = {
      {"autosave", true, false, "LAST AUTOSAVE FAILED + SETTINGS PARTLY UNREADABLE - FILE KEPT"},
      {"settings", false, true, "LAST SETTINGS SAVE FAILED + SETTINGS PARTLY UNREADABLE - FILE KEPT"},
      {"both", true, true, "LAST AUTOSAVE + SETTINGS FAILED + SETTINGS PARTLY UNREADABLE - FILE KEPT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWithBlockedWrites(c.block_autosave, c.block_settings);
    const App::ExitSave saved = app->SaveShutdownState();
    EXPECT_EQ(saved.autosave_error == 0, !c.block_autosave);
    EXPECT_EQ(saved.settings_error == 0, !c.block_settings);
    for (const int error : {saved.autosave_error, saved.settings_error}) {
      if (error != 0) {
        EXPECT_STREQ(WriteFailureWords(error), "FOLDER MISSING OR BLOCKED");
      }
    }
    EXPECT_FALSE(app->quit);

    // Together with a message of its own start (written past the blocked
    // temporary name).
    std::ofstream(app->SettingsPath()) << "swap_ab 1\nswap_ab ?\n";
    Restart();
    EXPECT_STREQ(project->name, c.block_autosave ? "EARLIER" : "TONIGHT");
    EXPECT_EQ(app->message, c.next_start);

    fs::remove(app->AutosavePath() + ".tmp");
    fs::remove(app->SettingsPath() + ".tmp");
    CopyText(project->name, "LATER");
    EXPECT_TRUE(app->SaveShutdownState().Ok());
    Restart();
    EXPECT_STREQ(project->name, "LATER");
    EXPECT_EQ(app->message.find("FAILED"), std::string::npos) << app->message;
  }
}

// A cut-short autosave and a settings.cfg with a line that does not read, on
// a card too full for the exit's files: both stay where they were, nothing
// stands only under a .bad name, and once room is freed the next start
// loads and says again what this one did. The same whether the user chose
// QUIT ANYWAY or the exit could not ask.
TEST_F(AppExitSaveTest, AFailedExitLeavesWhatCouldNotBeLoadedWhereItStood) {
  CopyText(project->name, "MY SONG");
  const std::string whole_song = SaveProjectText(*project);
  const std::string cut_song = whole_song.substr(0, whole_song.size() / 2);
  const std::string cfg = "midi_clock_out 1\nmidi_clock_in 1\nlast_project 6\nmidi_in_ch_2 x\n";
  const char* const start_words = "AUTOSAVE CUT SHORT + SETTINGS PARTLY UNREADABLE - FILES KEPT";
  const auto expect_as_found = [&] {
    EXPECT_STREQ(project->name, "MY SONG");
    EXPECT_EQ(settings.midi_clock_out, 1);
    EXPECT_EQ(settings.midi_clock_in, 1);
    EXPECT_EQ(app->current_slot, 6);
  };
  for (const bool quit_anyway : {true, false}) {
    SCOPED_TRACE(quit_anyway ? "QUIT ANYWAY" : "a signal");
    fenttest::SmallCard card(dir, 256 * 1024);
    if (!card.Mounted()) GTEST_SKIP() << "no mount namespace here for a small card";
    ASSERT_TRUE(CreateDirectories(dir + "/projects"));
    ASSERT_TRUE(WriteFileAtomic(app->AutosavePath(), cut_song));
    ASSERT_TRUE(WriteFileAtomic(app->SettingsPath(), cfg));
    Restart();
    EXPECT_EQ(app->message, start_words);
    expect_as_found();

    {
      std::ofstream filler(dir + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      for (int i = 0; i < 128 && filler.write(block.data(), block.size()); ++i) filler.flush();
    }
    if (quit_anyway) {
      ChooseQuit();
      EXPECT_EQ(app->confirm_prompt, "AUTOSAVE + SETTINGS FAILED - CARD FULL");
      Tap(kA);
      EXPECT_TRUE(app->quit);
    }
    const App::ExitSave saved = app->SaveShutdownState();  // the program entry's call
    if (!quit_anyway) {
      EXPECT_STREQ(WriteFailureWords(saved.autosave_error), "CARD FULL");
      EXPECT_STREQ(WriteFailureWords(saved.settings_error), "CARD FULL");
    }
    EXPECT_EQ(Read(app->AutosavePath()), cut_song);
    EXPECT_EQ(Read(app->SettingsPath()), cfg);
    for (const std::string& folder : {dir, dir + "/projects"}) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".bad"), std::string::npos) << name;
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
      }
    }

    fs::remove(dir + "/filler");
    Restart();
    EXPECT_EQ(app->message, std::string("LAST AUTOSAVE + SETTINGS FAILED + ") + start_words);
    expect_as_found();

    // With room, the next exit writes both and keeps what it found aside.
    EXPECT_TRUE(app->SaveShutdownState().Ok());
    EXPECT_EQ(Read(app->AutosavePath() + ".bad"), cut_song);
    EXPECT_EQ(Read(app->SettingsPath() + ".bad"), cfg);
    Restart();
    EXPECT_EQ(app->message.find("FAILED"), std::string::npos) << app->message;
    EXPECT_EQ(app->message.find("AUTOSAVE"), std::string::npos) << app->message;
    EXPECT_EQ(app->message.find("SETTINGS"), std::string::npos) << app->message;
    expect_as_found();
  }
}

// autosave.mrd that loads whole is resumed, whatever stands at the spare's
// name: an older spare left by a removal that failed or a power cut, a
// damaged one, a folder, a link. That entry is kept aside at the exit,
// never resumed, written over or removed, and autosave.mrd is never set
// aside. Where even the move fails (a mount point), it is simply passed
// over at every start.
TEST_F(AppExitSaveTest, AReadableAutosaveIsAlwaysResumed) {
  CopyText(project->name, "OLDER");
  const std::string older = SaveProjectText(*project);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    bool movable;
  };
  const auto put = [](const std::string& text) {
    return [text](const std::string& path) { ASSERT_TRUE(WriteFileAtomic(path, text)); };
  };
  const Case cases[] = {
      {"an older spare", put(older), true},
      {"a cut-short spare", put(older.substr(0, older.size() / 2)), true},
      {"a damaged spare", put("damaged\n"), true},
      {"a folder", [](const std::string& path) { ASSERT_TRUE(CreateDirectories(path)); }, true},
      {"a dangling link", [](const std::string& path) { ASSERT_EQ(symlink("nowhere.mrd", path.c_str()), 0); }, true},
      {"a mount point", [](const std::string&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    MakeApp();
    const std::string spare = app->SpareAutosavePath();
    EarlierAutosave();  // the project EARLIER, readable in autosave.mrd
    std::unique_ptr<fenttest::SmallCard> mount;
    if (c.movable) {
      c.plant(spare);
    } else {
      mount = std::make_unique<fenttest::SmallCard>(spare, 4096);
      if (!mount->Mounted()) continue;
    }
    const std::string planted = fs::is_regular_file(fs::symlink_status(spare)) ? Read(spare) : "";

    Restart();
    EXPECT_STREQ(project->name, "EARLIER");
    EXPECT_EQ(app->message.find("AUTOSAVE"), std::string::npos) << app->message;
    CopyText(project->name, "NEWEST");
    EXPECT_TRUE(app->SaveShutdownState().Ok());
    EXPECT_EQ(NameIn(app->AutosavePath()), "NEWEST");
    EXPECT_FALSE(PathOccupied(app->AutosavePath() + ".bad"));
    EXPECT_EQ(PathOccupied(spare), !c.movable);
    if (c.movable) {
      ASSERT_TRUE(PathOccupied(spare + ".bad"));
      if (!planted.empty()) {
        EXPECT_EQ(Read(spare + ".bad"), planted);
      }
    }
    for (int run = 0; run < 2; ++run) {
      Restart();
      EXPECT_STREQ(project->name, "NEWEST");
      EXPECT_EQ(app->message.find("AUTOSAVE"), std::string::npos) << app->message;
      EXPECT_TRUE(app->SaveShutdownState().Ok());
    }
    EXPECT_FALSE(PathOccupied(app->AutosavePath() + ".bad"));
    EXPECT_EQ(PathOccupied(spare + ".bad2"), false);
  }
}

// The spare stands in for autosave.mrd only where autosave.mrd cannot be
// loaded whole; a spare that cannot be loaded either leaves what
// autosave.mrd holds, in part, or the demo.
TEST_F(AppExitSaveTest, TheSpareStandsInOnlyForAnAutosaveThatCannotBeLoadedWhole) {
  CopyText(project->name, "IN AUTOSAVE");
  const std::string primary_song = SaveProjectText(*project);
  CopyText(project->name, "IN SPARE");
  const std::string spare_song = SaveProjectText(*project);
  const std::string cut_primary = primary_song.substr(0, primary_song.size() / 2);
  struct Case {
    const char* name;
    const char* primary;  // nullptr: none
    const char* spare;
    const char* resumed;
    const char* message;  // "" none about the autosave
  };
  const std::string junk = "damaged\n";
  const Case cases[] = {
      {"no autosave.mrd", nullptr, spare_song.c_str(), "IN SPARE", ""},
      {"a damaged autosave.mrd", junk.c_str(), spare_song.c_str(), "IN SPARE", ""},
      {"a cut-short autosave.mrd", cut_primary.c_str(), spare_song.c_str(), "IN SPARE", ""},
      {"a cut-short one beside a damaged spare", cut_primary.c_str(), junk.c_str(), "IN AUTOSAVE",
       "AUTOSAVE CUT SHORT - LOADED IN PART, FILE KEPT"},
      {"both damaged", junk.c_str(), junk.c_str(), "FIRST LIGHT", "AUTOSAVE UNREADABLE - DEMO LOADED, FILE KEPT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    ASSERT_TRUE(CreateDirectories(dir + "/projects"));
    MakeApp();
    if (c.primary != nullptr) {
      ASSERT_TRUE(WriteFileAtomic(app->AutosavePath(), c.primary));
    }
    ASSERT_TRUE(WriteFileAtomic(app->SpareAutosavePath(), c.spare));
    Restart();
    EXPECT_STREQ(project->name, c.resumed);
    if (*c.message != '\0') {
      EXPECT_EQ(app->message, c.message);
    } else {
      EXPECT_EQ(app->message.find("AUTOSAVE"), std::string::npos) << app->message;
    }
    const std::string resumed = project->name;
    EXPECT_TRUE(app->SaveShutdownState().Ok());
    // The work stands in autosave.mrd; every file that was found is kept:
    // the one resumed whole is in it, the others aside.
    EXPECT_EQ(NameIn(app->AutosavePath()), resumed);
    const bool spare_in_autosave = std::string(c.resumed) == "IN SPARE";
    EXPECT_EQ(PathOccupied(app->SpareAutosavePath() + ".bad"), !spare_in_autosave);
    EXPECT_FALSE(PathOccupied(app->SpareAutosavePath()));
    if (c.primary != nullptr) {
      EXPECT_EQ(Read(app->AutosavePath() + ".bad"), c.primary);
    }
    Restart();
    EXPECT_STREQ(project->name, resumed.c_str());
    EXPECT_EQ(app->message.find("AUTOSAVE"), std::string::npos) << app->message;
  }
}

// A power cut between the exit's two renames leaves the damaged autosave
// aside and the new one whole under its temporary name, with nothing at
// autosave.mrd: the next start resumes that work and puts it in place, so
// no later write can clear it away. A temporary file cut short is nobody's
// finished work and is not resumed.
TEST_F(AppExitSaveTest, AnExitCutOffBetweenItsRenamesIsFinishedAtTheNextStart) {
  CopyText(project->name, "TONIGHT");
  const std::string song = SaveProjectText(*project);
  struct Case {
    const char* name;
    std::string tmp;
    const char* resumed;
  };
  const Case cases[] = {
      {"whole", song, "TONIGHT"},
      {"cut short", song.substr(0, song.size() / 2), "FIRST LIGHT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    ASSERT_TRUE(CreateDirectories(dir + "/projects"));
    MakeApp();
    ASSERT_TRUE(WriteFileAtomic(app->AutosavePath() + ".bad", "damaged\n"));
    ASSERT_TRUE(WriteFileAtomic(app->AutosavePath() + ".tmp", c.tmp));
    Restart();
    EXPECT_STREQ(project->name, c.resumed);
    EXPECT_EQ(app->message.find("AUTOSAVE UNREADABLE"), std::string::npos) << app->message;
    EXPECT_EQ(Read(app->AutosavePath() + ".bad"), "damaged\n");
    if (std::string(c.resumed) == "TONIGHT") {
      EXPECT_EQ(Read(app->AutosavePath()), song);
      EXPECT_FALSE(PathOccupied(app->AutosavePath() + ".tmp"));
    } else {
      EXPECT_FALSE(PathOccupied(app->AutosavePath()));
    }
  }
}

// With every .bad name taken a damaged autosave is never written over; the
// work goes to the spare autosave, which the next start resumes, until a
// .bad name is free again.
TEST_F(AppExitSaveTest, ADamagedAutosaveWithNoFreeBadNameIsKeptAndTheWorkStillSaved) {
  CreateDirectories(dir + "/projects");
  const std::string primary = app->AutosavePath();
  ASSERT_TRUE(WriteFileAtomic(primary, "damaged\n"));
  for (int n = 1; n <= 99; ++n) {
    ASSERT_TRUE(WriteFileAtomic(primary + ".bad" + (n == 1 ? "" : std::to_string(n)), "kept\n"));
  }
  app->LoadStartupState();
  EXPECT_EQ(app->message, "AUTOSAVE UNREADABLE - DEMO LOADED, FILE KEPT");
  CopyText(project->name, "FIRST EVENING");
  ChooseQuit();
  EXPECT_TRUE(app->quit);
  EXPECT_EQ(Read(primary), "damaged\n");
  EXPECT_EQ(NameIn(app->SpareAutosavePath()), "FIRST EVENING");

  Restart();  // resumed from the spare, at every start while no name is free
  EXPECT_STREQ(project->name, "FIRST EVENING");
  EXPECT_EQ(app->message.find("AUTOSAVE"), std::string::npos) << app->message;
  CopyText(project->name, "SECOND EVENING");
  EXPECT_TRUE(app->SaveShutdownState().Ok());
  EXPECT_EQ(Read(primary), "damaged\n");
  Restart();
  EXPECT_STREQ(project->name, "SECOND EVENING");

  fs::remove(primary + ".bad50");
  CopyText(project->name, "THIRD EVENING");
  EXPECT_TRUE(app->SaveShutdownState().Ok());
  EXPECT_EQ(Read(primary + ".bad50"), "damaged\n");
  EXPECT_EQ(NameIn(primary), "THIRD EVENING");
  EXPECT_FALSE(PathOccupied(app->SpareAutosavePath()));
  Restart();
  EXPECT_STREQ(project->name, "THIRD EVENING");
}

// A settings.cfg with one line that does not read keeps every other
// setting; the file is kept aside and the exit writes the settings read,
// not the defaults. Lines the writer never writes cost nothing.
TEST_F(AppExitSaveTest, SettingsReadLineByLine) {
  const std::string whole = SettingsText(ChangedSettings());
  const size_t line2 = whole.find('\n') + 1;
  struct Case {
    const char* name;
    std::string text;
    bool damaged_autosave;
    const char* message;  // "" none about the files
  };
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + whole, false, ""},
      {"a comment line", "# my handheld\n\n" + whole, false, ""},
      // A file just at the size bound is still read.
      {"a long comment up to the bound",
       "#" + std::string(static_cast<size_t>(kMaxSettingsBytes) - whole.size() - 2, 'x') + "\n" + whole, false,
       ""},
      {"no number on line 2", whole.substr(0, line2) + "midi_clock_out ?\n" + whole.substr(line2), false,
       "SETTINGS PARTLY UNREADABLE - FILE KEPT"},
      {"cut short", whole.substr(0, whole.size() - 3), false, "SETTINGS PARTLY UNREADABLE - FILE KEPT"},
      {"with a damaged autosave", "midi_clock_out ?\n" + whole, true,
       "AUTOSAVE UNREADABLE + SETTINGS PARTLY UNREADABLE - FILES KEPT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    CreateDirectories(dir + "/projects");
    ASSERT_TRUE(WriteFileAtomic(dir + "/settings.cfg", c.text));
    if (c.damaged_autosave) {
      ASSERT_TRUE(WriteFileAtomic(dir + "/projects/autosave.mrd", "damaged\n"));
    }
    Restart();
    const bool complaint = *c.message != '\0';
    if (complaint) {
      EXPECT_EQ(app->message, c.message);
    } else {
      EXPECT_EQ(app->message.find("SETTINGS"), std::string::npos) << app->message;
    }
    ExpectChangedSettings(settings);
    EXPECT_EQ(app->current_slot, 6);

    EXPECT_TRUE(app->SaveShutdownState().Ok());
    EXPECT_EQ(Read(app->SettingsPath()), whole);
    EXPECT_EQ(PathOccupied(app->SettingsPath() + ".bad"), complaint);
    if (complaint) {
      EXPECT_EQ(Read(app->SettingsPath() + ".bad"), c.text);
    }
    Restart();
    EXPECT_EQ(app->message.find("SETTINGS"), std::string::npos) << app->message;
  }

  // Comments and blank lines alone are no failure.
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  ASSERT_TRUE(WriteFileAtomic(dir + "/settings.cfg", "# nothing set yet\n\n"));
  Restart();
  EXPECT_EQ(app->message.find("SETTINGS"), std::string::npos) << app->message;
  EXPECT_TRUE(app->SaveShutdownState().Ok());
  EXPECT_FALSE(PathOccupied(app->SettingsPath() + ".bad"));
}

// With no settings.cfg, a settings.cfg.tmp is an exit's new file whose
// rename never came: put in place only when whole. One that a power cut
// stopped in the middle of its write is no settings of the user's (the
// settings before it were the defaults, or settings.cfg would stand): the
// start leaves it where it is and keeps every default, rather than read the
// keys before the cut and a value cut in its middle as another value, and
// says nothing, as for a missing settings.cfg.
TEST_F(AppExitSaveTest, ASettingsTmpCutOffMidWriteIsNeverPutInPlace) {
  Settings changed = ChangedSettings();
  changed.last_project = 11;  // cut after "last_project 1" it would read as slot 02
  const std::string whole = SettingsText(changed);
  const size_t slot_line = whole.find("last_project 11\n");
  ASSERT_NE(slot_line, std::string::npos) << whole;
  const size_t mid_line = whole.find('\n', whole.size() / 2) + 1;
  struct Case {
    const char* name;
    std::string tmp;
    bool whole;
  };
  const Case cases[] = {
      {"a value cut in its middle", whole.substr(0, slot_line + std::strlen("last_project 1")), false},
      {"cut after some keys", whole.substr(0, mid_line), false},
      {"cut inside a key", whole.substr(0, mid_line + 3), false},
      {"whole", whole, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    ASSERT_TRUE(CreateDirectories(dir + "/projects"));
    const std::string tmp = app->SettingsPath() + ".tmp";
    std::ofstream(tmp, std::ios::binary) << c.tmp;
    Restart();
    EXPECT_EQ(app->message.find("SETTINGS"), std::string::npos) << app->message;
    if (c.whole) {
      EXPECT_EQ(SettingsText(settings), whole);
      EXPECT_EQ(app->current_slot, 11);
      EXPECT_EQ(Read(app->SettingsPath()), whole);
      EXPECT_FALSE(PathOccupied(tmp));
    } else {
      EXPECT_EQ(SettingsText(settings), SettingsText(Settings{}));
      EXPECT_EQ(app->current_slot, 0);
      EXPECT_FALSE(PathOccupied(app->SettingsPath()));
      EXPECT_EQ(Read(tmp), c.tmp);
    }
  }
}

// The longest failure question is set small enough to stay inside the
// dialog's panel (x 110 to 530): beside the panel it draws the same pixels
// as a short question.
TEST_F(AppExitSaveTest, ALongFailureQuestionStaysInsideItsPanel) {
  const std::string fonts = testfonts::RealFontFolder();
  if (fonts.empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
  Canvas canvas;
  ASSERT_TRUE(canvas.LoadFonts(fonts));
  const auto draw = [&](const std::string& prompt) {
    std::vector<uint32_t> pixels(640 * 480, 0xFF000000u);
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    app->Ask(prompt, "QUIT ANYWAY", "STAY", [] {});
    app->DrawConfirmDialog(canvas);
    return pixels;
  };
  const std::vector<uint32_t> short_one = draw("X");
  const std::vector<uint32_t> long_one = draw("AUTOSAVE + SETTINGS FAILED - FOLDER MISSING OR BLOCKED");
  int differing_inside = 0;
  for (int y = 170; y < 280; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool differs = short_one[y * 640 + x] != long_one[y * 640 + x];
      if (x < 112 || x >= 528) {
        ASSERT_FALSE(differs) << "x " << x << " y " << y;
      } else {
        differing_inside += differs;
      }
    }
  }
  EXPECT_GT(differing_inside, 1000);  // the question is drawn
}

// A spare autosave cut short and resumed in part holds work the project
// lost at the cut: the next exit writes autosave.mrd and keeps the spare's
// bytes aside, at the first free .bad name, and no later exit removes them.
TEST_F(AppExitSaveTest, ASpareResumedInPartIsKeptAsideByTheExit) {
  CopyText(project->name, "IN AUTOSAVE");
  const std::string primary_song = SaveProjectText(*project);
  CopyText(project->name, "IN SPARE");
  const std::string spare_song = SaveProjectText(*project);
  const std::string cut_spare = spare_song.substr(0, spare_song.size() / 2);
  const std::string cut_primary = primary_song.substr(0, primary_song.size() / 2);
  const std::string junk = "damaged\n";
  struct Case {
    const char* name;
    const std::string* primary;  // nullptr: none
    bool bad_taken;              // an earlier kept spare already holds .bad
    const char* kept_as;
  };
  const Case cases[] = {
      {"no autosave.mrd", nullptr, false, ".bad"},
      {"a damaged autosave.mrd", &junk, false, ".bad"},
      {"a cut-short autosave.mrd", &cut_primary, false, ".bad"},
      {"no autosave.mrd, .bad taken", nullptr, true, ".bad2"},
      {"a damaged autosave.mrd, .bad taken", &junk, true, ".bad2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    ASSERT_TRUE(CreateDirectories(dir + "/projects"));
    MakeApp();
    const std::string spare = app->SpareAutosavePath();
    if (c.primary != nullptr) {
      ASSERT_TRUE(WriteFileAtomic(app->AutosavePath(), *c.primary));
    }
    ASSERT_TRUE(WriteFileAtomic(spare, cut_spare));
    if (c.bad_taken) {
      ASSERT_TRUE(WriteFileAtomic(spare + ".bad", "kept before\n"));
    }
    Restart();
    ASSERT_STREQ(project->name, "IN SPARE") << "the spare is resumed, in part";
    CopyText(project->name, "TONIGHT");
    for (int exit = 0; exit < 2; ++exit) {
      SCOPED_TRACE(exit == 0 ? "first exit" : "next exit");
      EXPECT_TRUE(app->SaveShutdownState().Ok());
      EXPECT_EQ(NameIn(app->AutosavePath()), "TONIGHT");
      EXPECT_FALSE(PathOccupied(spare));
      ASSERT_TRUE(PathOccupied(spare + c.kept_as)) << "the spare's work is gone from the card";
      EXPECT_EQ(Read(spare + c.kept_as), cut_spare);
      if (c.bad_taken) {
        EXPECT_EQ(Read(spare + ".bad"), "kept before\n");
      }
      if (c.primary != nullptr) {
        EXPECT_EQ(Read(app->AutosavePath() + ".bad"), *c.primary);
      }
      Restart();
      EXPECT_STREQ(project->name, "TONIGHT");
    }
  }
}

}  // namespace exit_save_test
}  // namespace fent
