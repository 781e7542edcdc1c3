// A fault or a power cut at every file call of an exit (QUIT on the SYS page,
// and a signal or a closed window), of a slot save and of a start, one at a
// time and in pairs (a failed rename, then a failed or cut put-back), from a
// good, a damaged and a fresh card, and a second quit after one that failed.
// After each, a fresh App starts on what the card holds: it must resume the
// newest or the previous whole work (never the demo where the user had
// work), the newest or the previous settings, and say a save failed only
// where the newest work is not what it resumed.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "core/io/CrashRecord.h"
#include "core/io/FileCalls.h"
#include "core/io/FileUtil.h"
#include "core/project/ProjectWriter.h"
#include "core/project/Settings.h"
#include "core/project/SettingsFixture.h"
#include "core/project/SharedValue.h"
#include "tests/support/SmallCard.h"
#include "ui/app/AppTestFixture.h"

namespace fent {
namespace file_faults_test {

namespace fs = std::filesystem;

enum class Path { kQuit, kSignal, kSlotSave };

const char* PathName(Path p) {
  return p == Path::kQuit ? "exit via QUIT" : p == Path::kSignal ? "exit via signal" : "slot save";
}

// The card as the user left it.
struct Card {
  const char* name;
  bool damaged;         // a cut-short autosave "MY SONG", a settings.cfg with a bad line
  bool no_free_bad;     // and autosave.mrd unreadable with every .bad name taken:
                        // the cut-short song is in the spare
  bool fresh = false;   // nothing at all: the first run, on the demo
};

const Card kGood = {"good card", false, false};
const Card kDamaged = {"damaged card", true, false};
const Card kNoFreeBad = {"damaged card, no .bad name free", true, true};
const Card kFresh = {"fresh card", false, false, true};

const int kErrors[] = {FileFaults::kCut, ENOSPC, EIO, EROFS, EACCES};

std::string ErrorName(int error) {
  switch (error) {
    case FileFaults::kCut:
      return "cut";
    case ENOSPC:
      return "ENOSPC";
    case EIO:
      return "EIO";
    case EROFS:
      return "EROFS";
    case EACCES:
      return "EACCES";
    default:
      return std::to_string(error);
  }
}

std::string PlanName(const std::vector<FileFaults::Fault>& plan) {
  std::string text;
  for (const FileFaults::Fault& f : plan) {
    text += (text.empty() ? "" : " then ") + ErrorName(f.error) + " at call " + std::to_string(f.call);
  }
  return text.empty() ? "no fault" : text;
}

// A call that changes what the card holds (reads are left out of the start's
// faults: a file that cannot be read is said and kept, by design).
bool Changes(const FileFaults::Call& c) {
  return c.what != "open" || (c.flags & O_ACCMODE) != O_RDONLY || (c.flags & O_DIRECTORY) != 0;
}

// The rename that puts a new autosave, spare or settings.cfg in its place
// (not a marker's).
bool FinalRename(const FileFaults::Call& c) {
  const std::string marker = ".unfinished.tmp";
  return c.what == "rename" &&
         (c.path.size() < marker.size() || c.path.compare(c.path.size() - marker.size(), marker.size(), marker) != 0);
}

// One walk of the table: a card and a path.
struct Walked {
  const Card* card;
  Path path;
  const char* name;
};

// Its name in the test list.
void PrintTo(const Walked& w, std::ostream* os) { *os << w.name; }

class AppFileFaultsTest : public ::testing::TestWithParam<Walked>, public AppFixture {
 protected:
  // On a card in memory where one can be mounted: thousands of runs, each
  // with its fsyncs, take seconds there and minutes on a disk.
  void SetUp() override {
    card_ = std::make_unique<fenttest::SmallCard>(dir, 64L << 20);
    earlier_ = Song("EARLIER");
    const std::string song = Song("MY SONG");
    my_song_cut_ = song.substr(0, song.size() / 2);
  }
  void TearDown() override {
    FileFaults::Disarm();
    card_.reset();
  }

  std::string Song(const char* name) {
    CopyText(project->name, name);
    return SaveProjectText(*project);
  }

  std::string Slot() const { return app->SlotPath(2); }

  void Lay(const Card& card) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    slot_before_.clear();
    laid_cfg_.clear();
    if (card.fresh) return;
    ASSERT_TRUE(CreateDirectories(dir + "/projects"));
    const std::string autosave = dir + "/projects/autosave.mrd";
    if (!card.damaged) {
      ASSERT_TRUE(WriteFileAtomic(autosave, earlier_));
      laid_cfg_ = SettingsText(ChangedSettings());
      ASSERT_TRUE(WriteFileAtomic(dir + "/settings.cfg", laid_cfg_));
      slot_before_ = earlier_;
    } else {
      const std::string& cut = my_song_cut_;
      if (card.no_free_bad) {
        ASSERT_TRUE(WriteFileAtomic(autosave, "damaged\n"));
        for (int n = 1; n <= 99; ++n) {
          std::ofstream(autosave + ".bad" + (n == 1 ? "" : std::to_string(n))) << "kept\n";
        }
        ASSERT_TRUE(WriteFileAtomic(dir + "/projects/autosave-new.mrd", cut));
      } else {
        ASSERT_TRUE(WriteFileAtomic(autosave, cut));
      }
      laid_cfg_ = "midi_clock_out 1\nmidi_clock_in 1\nlast_project 6\nmidi_in_ch_2 x\n";
      ASSERT_TRUE(WriteFileAtomic(dir + "/settings.cfg", laid_cfg_));
      slot_before_ = cut;
    }
    ASSERT_TRUE(WriteFileAtomic(dir + "/projects/P03.mrd", slot_before_));
  }

  // A start on the card as it is, then the evening's work.
  void StartAndWork(bool fresh = false) {
    Start();
    previous_name_ = project->name;
    previous_cfg_ = SettingsText(settings);
    if (!fresh) {
      ASSERT_NE(previous_name_, "FIRST LIGHT");
    }
    CopyText(project->name, "TONIGHT");
    app->current_slot = 9;
    SharedStore(settings.midi_clock_out, 0);
    SharedStore(settings.record_stems, 1 - settings.record_stems);
    Settings newest = settings;
    newest.last_project = 9;
    newest_cfg_ = SettingsText(newest);
  }

  void Start() {
    settings = Settings{};
    MakeApp();
    app->LoadStartupState();
  }

  // The button that means A with the settings' A/B swap.
  void TapA() { Tap(SharedLoad(settings.swap_ab) != 0 ? kB : kA); }

  // The path under the plan; the calls it made. With record, the seam keeps
  // the crash record of the card.
  std::vector<FileFaults::Call> RunPath(Path path, const std::vector<FileFaults::Fault>& plan, bool record = false) {
    FileFaults::Arm(plan, record ? dir : std::string());
    asked_.clear();
    said_.clear();
    exit_done_ = false;
    switch (path) {
      case Path::kQuit:
        app->Click(Make(kCtlSysRow, 31, 0, 0, 0));
        TapA();
        exit_done_ = app->quit;
        if (!app->quit) {
          asked_ = app->confirm_prompt;
          TapA();  // QUIT ANYWAY
        }
        app->SaveShutdownState();  // the program entry's call
        break;
      case Path::kSignal:
        exit_done_ = app->SaveShutdownState().Ok();
        break;
      case Path::kSlotSave:
        newest_song_ = SaveProjectText(*project);
        app->SaveSlot(2);
        said_ = app->message;
        break;
    }
    FileFaults::Disarm();
    return FileFaults::Calls();
  }

  // What the next start finds, checked.
  void ExpectNextStartTrue(Path path, bool cut, const std::string& newest = "TONIGHT") {
    // The markers go in the projects folder: where it could not be made, no
    // failure can be told to the next start.
    const bool markers_possible = fs::is_directory(dir + "/projects");
    const bool autosave_marker = PathOccupied(app->AutosaveMarkerPath());
    const bool settings_marker = PathOccupied(app->SettingsMarkerPath());
    const std::string slot = Read(Slot());
    Start();
    const std::string name = project->name;
    const std::string cfg = SettingsText(settings);
    const std::string& m = app->message;
    const bool said_autosave = m.find("LAST AUTOSAVE FAILED") != std::string::npos ||
                               m.find("LAST AUTOSAVE + SETTINGS FAILED") != std::string::npos;
    const bool said_settings = m.find("LAST SETTINGS SAVE FAILED") != std::string::npos ||
                               m.find("LAST AUTOSAVE + SETTINGS FAILED") != std::string::npos;
    SCOPED_TRACE("next start: " + name + " / " + m);
    EXPECT_TRUE(name == newest || name == previous_name_);
    if (must_resume_song_) {
      EXPECT_EQ(name, newest);
    }
    if (must_resume_cfg_) {
      EXPECT_EQ(cfg, newest_cfg_);
    }
    EXPECT_TRUE(cfg == newest_cfg_ || cfg == previous_cfg_) << cfg;
    if (path == Path::kSlotSave) {
      EXPECT_TRUE(slot == newest_song_ || slot == slot_before_);
      if (!cut) {
        // A save said is on the card. One that failed only at its folder's
        // sync, after the rename, leaves the newest slot there (not known
        // to outlive a power cut): said as failed all the same.
        if (said_ == "SAVED TO SLOT 03") {
          EXPECT_EQ(slot, newest_song_);
        } else if (slot == newest_song_) {
          EXPECT_TRUE(folder_sync_failed_) << said_;
        }
      }
      return;
    }
    if (said_autosave) {
      EXPECT_NE(name, newest);
    }
    if (said_settings) {
      EXPECT_NE(cfg, newest_cfg_);
    }
    // Every failure not cut off before its marker stood is said.
    if (name != newest && (autosave_marker || (!cut && markers_possible))) {
      EXPECT_TRUE(said_autosave);
    }
    if (cfg != newest_cfg_ && (settings_marker || (!cut && markers_possible))) {
      EXPECT_TRUE(said_settings);
    }
    // A quit that did not ask left the newest work.
    if (path == Path::kQuit && asked_.empty()) {
      EXPECT_EQ(name, newest);
      EXPECT_EQ(cfg, newest_cfg_);
    }
  }

  // One run: the card laid, a start, the work, the path under the plan, the
  // next start checked.
  std::vector<FileFaults::Call> Walk(const Card& card, Path path, const std::vector<FileFaults::Fault>& plan) {
    Lay(card);
    StartAndWork(card.fresh);
    ++runs_;
    std::vector<FileFaults::Call> calls = RunPath(path, plan);
    SCOPED_TRACE(std::string(card.name) + ", " + PathName(path) + ", " + PlanName(plan));
    // Where nothing stood before, a failed final rename leaves the only
    // whole copy of the new file: it must be found, not cleared away.
    must_resume_song_ = must_resume_cfg_ = false;
    if (card.fresh && !plan.empty() && plan[0].error != FileFaults::kCut &&
        static_cast<size_t>(plan[0].call) <= calls.size()) {
      const FileFaults::Call& c = calls[plan[0].call - 1];
      must_resume_song_ = FinalRename(c) && c.path == app->AutosavePath() + ".tmp";
      must_resume_cfg_ = FinalRename(c) && c.path == app->SettingsPath() + ".tmp";
    }
    folder_sync_failed_ = plan.size() == 1 && static_cast<size_t>(plan[0].call) <= calls.size() &&
                          FolderSync(calls, static_cast<size_t>(plan[0].call));
    ExpectNextStartTrue(path, FileFaults::CutFell());
    return calls;
  }

  // Every call of the path alone, then every pair of a failed rename and a
  // later call failed or cut. The number of calls of the plain run.
  size_t WalkAll(const Card& card, Path path) {
    const std::vector<FileFaults::Call> calls = Walk(card, path, {});
    // Every errno on the good card; the code parts ways on none of them but
    // EEXIST, so a cut, a full card and an I/O error are enough on the
    // damaged one, and a cut and one errno where no .bad name is free (its
    // 99 tries of a name add nothing else).
    std::vector<int> errors(std::begin(kErrors), std::end(kErrors));
    if (card.damaged) errors = {FileFaults::kCut, ENOSPC, EIO};
    if (card.no_free_bad || card.fresh) errors = {FileFaults::kCut, EIO};
    for (size_t n = 1; n <= calls.size(); ++n) {
      for (const int error : errors) Walk(card, path, {{static_cast<int>(n), error}});
    }
    for (size_t r = 1; r <= calls.size(); ++r) {
      if (!FinalRename(calls[r - 1])) continue;
      const std::vector<FileFaults::Call> after = Walk(card, path, {{static_cast<int>(r), EIO}});
      for (size_t m = r + 1; m <= after.size(); ++m) {
        for (const int error : {EIO, static_cast<int>(FileFaults::kCut)}) {
          Walk(card, path, {{static_cast<int>(r), EIO}, {static_cast<int>(m), error}});
        }
      }
    }
    return calls.size();
  }

  // Whether call n (from 1) is the open or the fsync of a folder's sync.
  static bool FolderSync(const std::vector<FileFaults::Call>& calls, size_t n) {
    const auto folder_open = [&](size_t i) {
      return i >= 1 && calls[i - 1].what == "open" && (calls[i - 1].flags & O_DIRECTORY) != 0;
    };
    return folder_open(n) || (calls[n - 1].what == "fsync" && folder_open(n - 1));
  }

  // The fsync (from 1) of the folder sync just before path is moved aside
  // (the rename that never replaces, from path); 0 when there is none.
  static int SyncBeforeSetAside(const std::vector<FileFaults::Call>& calls, const std::string& path) {
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].what != "renameat2" || calls[i].path != path) continue;
      for (size_t n = i; n >= 1; --n) {
        if (calls[n - 1].what == "fsync" && FolderSync(calls, n)) return static_cast<int>(n);
      }
      return 0;
    }
    return 0;
  }

  // The fsync (from 1) of the folder sync just after path + ".tmp" is renamed
  // into place; 0 when there is none.
  static int SyncAfterFinalRename(const std::vector<FileFaults::Call>& calls, const std::string& path) {
    for (size_t i = 0; i < calls.size(); ++i) {
      if (!FinalRename(calls[i]) || calls[i].path != path + ".tmp") continue;
      for (size_t n = i + 2; n <= calls.size(); ++n) {
        if (calls[n - 1].what == "fsync" && FolderSync(calls, n)) return static_cast<int>(n);
      }
      return 0;
    }
    return 0;
  }

  std::unique_ptr<fenttest::SmallCard> card_;
  int runs_ = 0;
  bool folder_sync_failed_ = false;
  bool exit_done_ = false;  // the exit said all was written (QUIT did not ask)
  bool must_resume_song_ = false;
  bool must_resume_cfg_ = false;
  std::string earlier_;
  std::string laid_cfg_;  // settings.cfg as laid on the card
  std::string my_song_cut_;
  std::string previous_name_;
  std::string previous_cfg_;
  std::string newest_song_;
  std::string newest_cfg_;
  std::string slot_before_;
  std::string asked_;
  std::string said_;
};

TEST_P(AppFileFaultsTest, EveryCallFailedOrCut) {
  const Walked& w = GetParam();
  const size_t calls = WalkAll(*w.card, w.path);
  std::printf("[walked] %s, %s: %zu calls, %d runs\n", w.card->name, PathName(w.path), calls, runs_);
}

INSTANTIATE_TEST_SUITE_P(
    ExitsAndSaves, AppFileFaultsTest,
    ::testing::Values(Walked{&kGood, Path::kQuit, "GoodCardQuit"}, Walked{&kGood, Path::kSignal, "GoodCardSignal"},
                      Walked{&kGood, Path::kSlotSave, "GoodCardSlotSave"},
                      Walked{&kDamaged, Path::kQuit, "DamagedCardQuit"},
                      Walked{&kDamaged, Path::kSignal, "DamagedCardSignal"},
                      Walked{&kDamaged, Path::kSlotSave, "DamagedCardSlotSave"},
                      Walked{&kNoFreeBad, Path::kQuit, "NoFreeBadNameQuit"},
                      Walked{&kNoFreeBad, Path::kSignal, "NoFreeBadNameSignal"},
                      Walked{&kNoFreeBad, Path::kSlotSave, "NoFreeBadNameSlotSave"},
                      Walked{&kFresh, Path::kQuit, "FreshCardQuit"}, Walked{&kFresh, Path::kSignal, "FreshCardSignal"},
                      Walked{&kFresh, Path::kSlotSave, "FreshCardSlotSave"}),
    [](const ::testing::TestParamInfo<Walked>& info) { return std::string(info.param.name); });

// The exits and slot saves under the rules of a power cut on a card that
// keeps no order of its own (core/io/CrashRecord.h): a cut at each call, at
// the end of the run, and at the end of a run whose fsync at some call
// failed; then a start on every state the card may hold after it. Besides
// what every start above must do, a save the App said was done (SAVED TO
// SLOT, an exit that did not fail) is on the card in every such state.
class AppCrashStatesTest : public AppFileFaultsTest {
 protected:
  // One run under the plan, then a start on each state it may leave; the
  // number of states.
  size_t WalkStates(const Card& card, Path path, const std::vector<FileFaults::Fault>& plan) {
    Lay(card);
    StartAndWork(card.fresh);
    RunPath(path, plan, true);
    const std::vector<CrashState> states = CrashStates();
    const bool said_done = path == Path::kSlotSave ? said_ == "SAVED TO SLOT 03" : exit_done_;
    SCOPED_TRACE(std::string(card.name) + ", " + PathName(path) + ", " + PlanName(plan) +
                 (said_done ? ", said done" : ", said failed or cut"));
    folder_sync_failed_ = false;
    for (const CrashState& state : states) {
      SCOPED_TRACE("the card after the cut lost " + state.lost);
      if (!LayCrashState(state, dir)) {
        ADD_FAILURE() << "could not lay the state";
        continue;
      }
      const std::string slot = Read(Slot());
      must_resume_song_ = must_resume_cfg_ = said_done && path != Path::kSlotSave;
      ExpectNextStartTrue(path, true);
      if (path == Path::kSlotSave && said_done) {
        EXPECT_EQ(slot, newest_song_) << "SAVED TO SLOT 03, then lost";
      }
    }
    return states.size();
  }
};

TEST_P(AppCrashStatesTest, EveryCutAndEveryStateItMayLeave) {
  const Walked& w = GetParam();
  Lay(*w.card);
  StartAndWork(w.card->fresh);
  const std::vector<FileFaults::Call> calls = RunPath(w.path, {});
  size_t states = 0;
  int runs = 0;
  const auto walk = [&](const std::vector<FileFaults::Fault>& plan) {
    states += WalkStates(*w.card, w.path, plan);
    ++runs;
    return !HasFailure();  // one failing run is enough to read
  };
  bool going = walk({});
  for (size_t n = 1; going && n <= calls.size(); ++n) going = walk({{static_cast<int>(n), FileFaults::kCut}});
  for (size_t n = 1; going && n <= calls.size(); ++n) {
    if (calls[n - 1].what == "fsync") going = walk({{static_cast<int>(n), EIO}});
  }
  std::printf("[walked] crash states, %s, %s: %zu calls, %d runs, %zu states\n", w.card->name, PathName(w.path),
              calls.size(), runs, states);
}

INSTANTIATE_TEST_SUITE_P(
    CrashStates, AppCrashStatesTest,
    ::testing::Values(Walked{&kGood, Path::kQuit, "GoodCardQuit"}, Walked{&kGood, Path::kSignal, "GoodCardSignal"},
                      Walked{&kGood, Path::kSlotSave, "GoodCardSlotSave"},
                      Walked{&kDamaged, Path::kQuit, "DamagedCardQuit"},
                      Walked{&kDamaged, Path::kSignal, "DamagedCardSignal"},
                      Walked{&kNoFreeBad, Path::kSignal, "NoFreeBadNameSignal"},
                      Walked{&kFresh, Path::kQuit, "FreshCardQuit"}, Walked{&kFresh, Path::kSignal, "FreshCardSignal"},
                      Walked{&kFresh, Path::kSlotSave, "FreshCardSlotSave"}),
    [](const ::testing::TestParamInfo<Walked>& info) { return std::string(info.param.name); });

// Where a damaged file is set aside, the exit first makes the new file's
// temporary name durable: a cut that kept the move aside but not that name
// would leave the work under neither name. When that folder sync fails, the
// exit stops that write and says so, the damaged file stays under its own
// name, and no cut then or at any later call of the exit leaves a card
// whose next start has lost both the old work and the new.
TEST_F(AppCrashStatesTest, AFailedSyncBeforeTheSetAsideStopsThatWrite) {
  struct Case {
    const char* file;  // below the base folder
    const char* prompt;
  };
  const Case cases[] = {
      {"/projects/autosave.mrd", "AUTOSAVE FAILED - WRITE ERROR"},
      {"/settings.cfg", "SETTINGS SAVE FAILED - WRITE ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir + c.file;
    Lay(kDamaged);
    StartAndWork();
    const int sync = SyncBeforeSetAside(RunPath(Path::kQuit, {}), path);
    ASSERT_GT(sync, 0) << "no folder sync before " << path << " is set aside";

    // A cut at the end of the run with the failed sync, and at each call
    // after it.
    size_t states = WalkStates(kDamaged, Path::kQuit, {{sync, EIO}});
    const size_t calls = FileFaults::Calls().size();
    for (size_t m = static_cast<size_t>(sync) + 1; !HasFailure() && m <= calls; ++m) {
      states += WalkStates(kDamaged, Path::kQuit, {{sync, EIO}, {static_cast<int>(m), FileFaults::kCut}});
    }
    std::printf("[walked] crash states after a failed sync before %s is set aside: %zu calls, %zu states\n",
                c.file, calls, states);

    // What the run itself said and left.
    Lay(kDamaged);
    StartAndWork();
    const std::string old_file = Read(path);
    const std::string newest = path == app->AutosavePath() ? SaveProjectText(*project) : newest_cfg_;
    RunPath(Path::kQuit, {{sync, EIO}});
    EXPECT_EQ(asked_, c.prompt);
    const std::string now = Read(path);
    EXPECT_TRUE(now == old_file || now == newest) << now;
  }
}

// An exit on a damaged card whose folder sync after the final rename fails
// has put the new file in place all the same (the program stays open: that
// name may not outlive a cut). The file there is this program's own from
// then on: a second quit writes over it, and never sets the newest work
// aside as if it were the damaged file.
TEST_F(AppFileFaultsTest, ASecondQuitAfterAFailedFolderSyncWritesOverItsOwnFile) {
  struct Case {
    const Card* card;
    const char* file;  // below the base folder
    const char* prompt;
  };
  const Case cases[] = {
      {&kDamaged, "/projects/autosave.mrd", "AUTOSAVE FAILED - WRITE ERROR"},
      {&kDamaged, "/settings.cfg", "SETTINGS SAVE FAILED - WRITE ERROR"},
      {&kNoFreeBad, "/projects/autosave-new.mrd", "AUTOSAVE FAILED - WRITE ERROR"},
  };
  // The names set aside, in both folders.
  const auto set_aside = [this] {
    std::vector<std::string> names;
    for (const std::string& folder : {dir, dir + "/projects"}) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".bad") != std::string::npos) names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto quit = [this] {
    app->Click(Make(kCtlSysRow, 31, 0, 0, 0));
    TapA();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.card->name) + ", " + c.file);
    const std::string path = dir + c.file;
    Lay(*c.card);
    StartAndWork();
    const int sync = SyncAfterFinalRename(RunPath(Path::kQuit, {}), path);
    ASSERT_GT(sync, 0) << "no folder sync after " << path << " is put in place";

    Lay(*c.card);
    StartAndWork();
    FileFaults::Arm({{sync, EIO}});
    quit();
    FileFaults::Disarm();
    EXPECT_FALSE(app->quit);
    EXPECT_EQ(app->confirm_prompt, c.prompt);
    Tap(SharedLoad(settings.swap_ab) != 0 ? kA : kB);  // STAY
    ASSERT_FALSE(app->quit);
    const std::vector<std::string> kept = set_aside();

    // More work, then a quit on a card that takes it.
    CopyText(project->name, "LATER");
    SharedStore(settings.midi_clock_in, 1 - SharedLoad(settings.midi_clock_in));
    const std::string newest_cfg = SettingsText(settings);
    quit();
    EXPECT_TRUE(app->quit) << app->confirm_prompt;
    EXPECT_EQ(set_aside(), kept) << "the newest work set aside as damaged";

    Start();
    EXPECT_STREQ(project->name, "LATER");
    EXPECT_EQ(SettingsText(settings), newest_cfg);
    EXPECT_EQ(app->message.find("FAILED"), std::string::npos) << app->message;
    EXPECT_EQ(app->message.find("UNREADABLE"), std::string::npos) << app->message;
  }
}

// A start that finishes an exit cut off between setting a damaged file
// aside and putting the new one in place, under a fault or a cut at each of
// its own calls that change the card; then an exit on a card that takes no
// more bytes, and the start after it.
TEST_F(AppFileFaultsTest, EveryCallOfAStartThatFinishesAnInterruptedExit) {
  struct Interrupted {
    const Card* card;
    const char* file;  // the file whose final rename the cut fell on
  };
  const Interrupted cases[] = {
      {&kDamaged, "/projects/autosave.mrd"},
      {&kDamaged, "/settings.cfg"},
      {&kNoFreeBad, "/projects/autosave-new.mrd"},
  };
  for (const Interrupted& c : cases) {
    SCOPED_TRACE(std::string(c.card->name) + ", cut at the final rename of " + c.file);
    // Where the exit's final rename of that file falls.
    Lay(*c.card);
    StartAndWork();
    int rename = 0;
    const std::vector<FileFaults::Call> exit_calls = RunPath(Path::kSignal, {});
    for (size_t i = 0; i < exit_calls.size(); ++i) {
      if (FinalRename(exit_calls[i]) && exit_calls[i].path == dir + c.file + ".tmp") {
        rename = static_cast<int>(i) + 1;
      }
    }
    ASSERT_GT(rename, 0);

    int runs = 0;
    // An exit cut off at the final rename; returns the settings it left
    // whole. Its autosave is always left whole (in its place or under the
    // temporary name), its settings only when the cut fell on settings.cfg
    // (the autosave comes first).
    const auto interrupted_exit = [&]() {
      ++runs;
      Lay(*c.card);
      StartAndWork();
      RunPath(Path::kSignal, {{rename, FileFaults::kCut}});
      return std::string(c.file) == "/settings.cfg" ? newest_cfg_ : previous_cfg_;
    };
    const auto run = [&](const std::vector<FileFaults::Fault>& start_plan) {
      const std::string settings_left = interrupted_exit();
      const auto expect_resumed = [&](const char* which) {
        SCOPED_TRACE(std::string(which) + ": " + project->name + " / " + app->message);
        EXPECT_STREQ(project->name, "TONIGHT");
        EXPECT_EQ(SettingsText(settings), settings_left);
        EXPECT_EQ(app->message.find("AUTOSAVE FAILED"), std::string::npos);
        EXPECT_EQ(app->message.find("AUTOSAVE + SETTINGS FAILED"), std::string::npos);
        if (app->message.find("SETTINGS SAVE FAILED") != std::string::npos) {
          EXPECT_NE(settings_left, newest_cfg_);
        }
      };
      settings = Settings{};
      MakeApp();
      FileFaults::Arm(start_plan);
      app->LoadStartupState();
      FileFaults::Disarm();
      const std::vector<FileFaults::Call> calls = FileFaults::Calls();
      SCOPED_TRACE("start: " + PlanName(start_plan));
      if (FileFaults::CutFell()) {
        // Power back: the start after it.
        Start();
        expect_resumed("the start after the cut one");
        return calls;
      }
      expect_resumed("the start itself");
      // More work, then an exit on a card with no room left: every write
      // refused. The next start has the work of this start or the newer.
      previous_name_ = project->name;
      previous_cfg_ = SettingsText(settings);
      CopyText(project->name, "LATER");
      SharedStore(settings.midi_clock_in, 1 - settings.midi_clock_in);
      newest_cfg_ = SettingsText(settings);
      FileFaults::Arm({{FileFaults::kEvery, ENOSPC, "write"}});
      app->SaveShutdownState();
      FileFaults::Disarm();
      {
        SCOPED_TRACE("after an exit on a full card");
        ExpectNextStartTrue(Path::kSignal, false, "LATER");
      }
      return calls;
    };
    // A read that fails: what could not be read is said and kept, and an
    // exit after it still leaves the interrupted exit's work on the card.
    const auto run_read_fault = [&](int n) {
      const std::string settings_left = interrupted_exit();
      settings = Settings{};
      MakeApp();
      FileFaults::Arm({{n, EIO}});
      app->LoadStartupState();
      FileFaults::Disarm();
      SCOPED_TRACE("start: EIO at read " + std::to_string(n) + ": " + project->name + " / " + app->message);
      if (std::string(project->name) != "TONIGHT") {
        EXPECT_NE(app->message.find("UNREADABLE"), std::string::npos);
      }
      if (SettingsText(settings) != settings_left) {
        EXPECT_NE(app->message.find("SETTINGS UNREADABLE"), std::string::npos);
      }
      EXPECT_TRUE(app->SaveShutdownState().Ok());
      bool song_kept = false;
      for (const auto& entry : fs::directory_iterator(dir + "/projects")) {
        const std::string text = Read(entry.path().string());
        song_kept = song_kept || text.find("\nname TONIGHT\n") != std::string::npos;
      }
      EXPECT_TRUE(song_kept);
      // The newest settings, or the file they were read from.
      const std::string& settings_file = settings_left == newest_cfg_ ? newest_cfg_ : laid_cfg_;
      bool settings_kept = false;
      for (const auto& entry : fs::directory_iterator(dir)) {
        settings_kept = settings_kept || Read(entry.path().string()) == settings_file;
      }
      EXPECT_TRUE(settings_kept);
    };
    const std::vector<FileFaults::Call> calls = run({});
    size_t changing = 0;
    for (size_t n = 1; n <= calls.size(); ++n) {
      if (!Changes(calls[n - 1])) {
        run_read_fault(static_cast<int>(n));
        continue;
      }
      ++changing;
      for (const int error : kErrors) run({{static_cast<int>(n), error}});
    }
    std::printf("[walked] start after a cut at the final rename of %s: %zu calls, %zu of them change the card, "
                "%d runs\n",
                c.file, calls.size(), changing, runs);
    if (HasFatalFailure()) return;
  }
}

}  // namespace file_faults_test
}  // namespace fent
